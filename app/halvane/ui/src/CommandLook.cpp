/*
 * Gives commands their shortcuts and icons. AddCommandLooks merges the fixed list of looks into
 * the command table, and ApplyCommandIcons then reads the icon names from the table's rows and
 * sets icons on the actions, so it has to run second. An icon name is looked up in the desktop
 * theme first and among the glyphs drawn here after that. DrawnIconEngine paints such a glyph from
 * vector shapes laid out in a 16 by 16 unit box.
 */
#include "halvane/ui/CommandLook.h"

#include "halvane/LinkOwner.h"
#include "halvane/ui/MainCommands.h"
#include "mfc/window/CommandActions.h"
#include "tesk/ChartView.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>
#include <map>

namespace {

// Commands that other windows bring; their rows get the same keys once they are in the table.
constexpr unsigned kSaveProject = 35251;
constexpr unsigned kCopy = 57634;
constexpr unsigned kPaste = 57637;
constexpr unsigned kDeleteItem = 35062;
constexpr unsigned kRenameItem = 35107;

using Glyph = std::function<void(QPainter&)>;

// Colours of the drawn icons.
const QColor kInk(0x3A, 0x40, 0x48);
const QColor kPaper(0xFA, 0xFA, 0xF7);
const QColor kBlue(0x2F, 0x6F, 0xC0);
const QColor kGreen(0x2E, 0x9E, 0x3F);
const QColor kRed(0xC8, 0x30, 0x30);
const QColor kAmber(0xE8, 0xA8, 0x20);

// The round cap also matters for single points: drawPoint with this pen gives a round dot as wide
// as the pen, which several glyphs use.
QPen Line(const QColor& colour, qreal width = 1.0)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A sheet with a folded corner in the 16-unit box.
void Page(QPainter& p, qreal left = 3, qreal top = 1.5, qreal width = 10, qreal height = 13)
{
    // The top right corner is cut by 3 units each way; with the default box the outline turns at
    // (10, 1.5) and (13, 4.5). The ink pen and paper brush stay set afterwards, so a caller sets
    // its own before drawing on.
    QPainterPath sheet;
    sheet.moveTo(left, top);
    sheet.lineTo(left + width - 3, top);
    sheet.lineTo(left + width, top + 3);
    sheet.lineTo(left + width, top + height);
    sheet.lineTo(left, top + height);
    sheet.closeSubpath();
    p.setPen(Line(kInk));
    p.setBrush(kPaper);
    p.drawPath(sheet);
    // Adds the two inner edges of the fold, which with the cut corner make a small triangle.
    p.drawPolyline(QPolygonF({QPointF(left + width - 3, top), QPointF(left + width - 3, top + 3),
                              QPointF(left + width, top + 3)}));
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour)
{
    p.setPen(Line(colour, 1.6));
    p.drawLine(from, to);
    // d is the unit vector along the shaft and n is at right angles to it. From (7, 8) to (15, 8)
    // they are (1, 0) and (0, 1), so the head's strokes end at (12, 10.5) and (12, 5.5). The two
    // ends must differ, or the length divided by is zero.
    const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF n(-d.y(), d.x());
    p.drawLine(to, to - d * 3 + n * 2.5);
    p.drawLine(to, to - d * 3 - n * 2.5);
}

void Speaker(QPainter& p, const QColor& colour)
{
    // The shape ends at x = 9, which leaves the right of the box free for the cross or the sound
    // waves.
    p.setPen(Line(kInk));
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({QPointF(2, 6), QPointF(5, 6), QPointF(9, 2.5), QPointF(9, 13.5),
                             QPointF(5, 10), QPointF(2, 10)}));
}

const std::map<QString, Glyph>& Glyphs()
{
    // Built on the first call and kept. The keys are the same names CommandIcon asks the theme
    // for, so a renamed key must be renamed in CommandLooks too. Within a glyph later shapes cover
    // earlier ones, so the order of drawing matters.
    static const std::map<QString, Glyph> glyphs = {
        {"document-new",
         [](QPainter& p) {
             Page(p);
             // A plus centred on (11.5, 12), reaching past the sheet's right edge at 13.
             p.setPen(Line(kGreen, 1.8));
             p.drawLine(QPointF(11.5, 9), QPointF(11.5, 15));
             p.drawLine(QPointF(8.5, 12), QPointF(14.5, 12));
         }},
        {"document-open",
         [](QPainter& p) {
             p.setPen(Line(kInk));
             // The back of the folder is darker so that the front leaf, drawn over it, stands out.
             p.setBrush(kAmber.darker(115));
             p.drawPolygon(QPolygonF({QPointF(1.5, 3), QPointF(6, 3), QPointF(7.5, 4.5),
                                      QPointF(13, 4.5), QPointF(13, 13.5), QPointF(1.5, 13.5)}));
             p.setBrush(kAmber);
             p.drawPolygon(QPolygonF(
                 {QPointF(3.5, 7), QPointF(15, 7), QPointF(13, 13.5), QPointF(1.5, 13.5)}));
         }},
        {"document-save",
         [](QPainter& p) {
             p.setPen(Line(kInk));
             p.setBrush(kBlue);
             p.drawRoundedRect(QRectF(2, 2, 12, 12), 1.5, 1.5);
             p.setBrush(kPaper);
             p.drawRect(QRectF(4.5, 2, 7, 4.5));
             p.setBrush(kInk);
             p.drawRect(QRectF(4.5, 9.5, 7, 4.5));
         }},
        {"document-print",
         [](QPainter& p) {
             // The sheet reaches down to 7.5 and the printer's body starts at 6.5, so the body
             // must come second to hide the sheet's lower edge.
             Page(p, 4, 1.5, 8, 6);
             p.setPen(Line(kInk));
             p.setBrush(QColor(0x90, 0x98, 0xA4));
             p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1.2, 1.2);
             p.setBrush(kPaper);
             p.drawRect(QRectF(4, 10.5, 8, 4));
             p.setPen(Line(kGreen, 1.4));
             p.drawPoint(QPointF(12.5, 8.5));
         }},
        {"document-print-preview",
         [](QPainter& p) {
             Page(p, 2, 1.5, 9, 12);
             p.setPen(Line(kBlue, 1.6));
             // The lens is filled so the page's edge does not show through it. The handle starts
             // about 3.1 units from the lens's centre, just at its rim of radius 3.
             p.setBrush(kPaper);
             p.drawEllipse(QPointF(9.5, 9), 3, 3);
             p.drawLine(QPointF(11.7, 11.2), QPointF(14.5, 14));
         }},
        {"chart-add-point",
         [](QPainter& p) {
             p.setPen(Line(kBlue, 1.4));
             // An open path would be filled if a brush were set. The two curves meet at (9, 4),
             // where the point's marker is drawn on top.
             p.setBrush(Qt::NoBrush);
             QPainterPath curve;
             curve.moveTo(1.5, 11);
             curve.cubicTo(5, 11, 6, 4, 9, 4);
             curve.cubicTo(11, 4, 12, 8, 14.5, 8);
             p.drawPath(curve);
             p.setPen(Line(kInk));
             p.setBrush(kPaper);
             p.drawEllipse(QPointF(9, 4), 1.8, 1.8);
             p.setPen(Line(kGreen, 1.8));
             p.drawLine(QPointF(4, 11.5), QPointF(4, 15));
             p.drawLine(QPointF(2.25, 13.25), QPointF(5.75, 13.25));
         }},
        {"edit-copy",
         [](QPainter& p) {
             Page(p, 1.5, 1.5, 8.5, 10);
             // The second sheet lies 4.5 right and 3 down from the first and covers part of it.
             Page(p, 6, 4.5, 8.5, 10);
         }},
        {"edit-paste",
         [](QPainter& p) {
             p.setPen(Line(kInk));
             p.setBrush(kAmber);
             p.drawRoundedRect(QRectF(2, 2.5, 10, 12), 1.2, 1.2);
             p.setBrush(QColor(0x90, 0x98, 0xA4));
             p.drawRoundedRect(QRectF(4.5, 1, 5, 3), 1, 1);
             Page(p, 7, 6, 7.5, 9);
         }},
        {"edit-delete",
         [](QPainter& p) {
             p.setPen(Line(kRed, 2.4));
             p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
             p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
         }},
        {"application-exit",
         [](QPainter& p) {
             p.setPen(Line(kInk));
             p.setBrush(QColor(0xB0, 0x80, 0x50));
             p.drawRect(QRectF(2, 1.5, 7, 13));
             // The arrow starts inside the door, which ends at x = 9, and points out of it.
             Arrow(p, QPointF(7, 8), QPointF(15, 8), kRed);
         }},
        {"help-about",
         [](QPainter& p) {
             p.setPen(Line(kBlue.darker(130)));
             p.setBrush(kBlue);
             p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
             p.setPen(Line(Qt::white, 2));
             p.drawLine(QPointF(8, 7), QPointF(8, 11.5));
             p.drawPoint(QPointF(8, 4.5));
         }},
        {"help-contents",
         [](QPainter& p) {
             p.setPen(Line(kInk));
             p.setBrush(kBlue);
             p.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 1, 1);
             p.setBrush(kPaper);
             // Leaves 2 units of blue at the left as the spine and 2 at the bottom as the cover's
             // edge.
             p.drawRect(QRectF(4.5, 1.5, 9, 11));
             p.setPen(Line(kBlue, 1.5));
             QPainterPath question(QPointF(7, 5));
             // The first curve is the hook from (7, 5) over to (11, 5), the second leads back to
             // the stem's end at (9, 8.5); the dot follows below.
             question.cubicTo(7, 3, 11, 3, 11, 5);
             question.cubicTo(11, 6.5, 9, 6.5, 9, 8.5);
             p.setBrush(Qt::NoBrush);
             p.drawPath(question);
             p.drawPoint(QPointF(9, 10.5));
         }},
        {"preferences-system",
         [](QPainter& p) {
             p.setPen(Line(kInk, 2.6));
             // Eight teeth 45 degrees apart, each from radius 4.5 to 6.5. For i = 2 the tooth runs
             // from (8, 12.5) to (8, 14.5). The disc of radius 5 is drawn afterwards and hides
             // their inner ends.
             for (int i = 0; i < 8; ++i) {
                 const double angle = i * M_PI / 4;
                 p.drawLine(QPointF(8 + 4.5 * std::cos(angle), 8 + 4.5 * std::sin(angle)),
                            QPointF(8 + 6.5 * std::cos(angle), 8 + 6.5 * std::sin(angle)));
             }
             p.setPen(Line(kInk));
             p.setBrush(QColor(0x90, 0x98, 0xA4));
             p.drawEllipse(QPointF(8, 8), 5, 5);
             p.setBrush(kPaper);
             p.drawEllipse(QPointF(8, 8), 2, 2);
         }},
        {"audio-volume-muted",
         [](QPainter& p) {
             Speaker(p, QColor(0x90, 0x98, 0xA4));
             p.setPen(Line(kRed, 1.6));
             // The cross spans x from 10.5 to 15, clear of the cone.
             p.drawLine(QPointF(10.5, 5.5), QPointF(15, 10.5));
             p.drawLine(QPointF(15, 5.5), QPointF(10.5, 10.5));
         }},
        {"audio-speakers",
         [](QPainter& p) {
             Speaker(p, kBlue);
             p.setPen(Line(kBlue, 1.3));
             p.setBrush(Qt::NoBrush);
             // drawArc takes sixteenths of a degree, counted anticlockwise from three o'clock:
             // both arcs run from -60 to +60 degrees and so bulge to the right, the inner one to x
             // = 13 and the outer one to 16.
             p.drawArc(QRectF(7, 5, 6, 6), -60 * 16, 120 * 16);
             p.drawArc(QRectF(6, 2.5, 10, 11), -60 * 16, 120 * 16);
         }},
        {"audio-input-microphone",
         [](QPainter& p) {
             p.setPen(Line(kInk));
             p.setBrush(QColor(0x90, 0x98, 0xA4));
             p.drawRoundedRect(QRectF(5.5, 1, 5, 9), 2.5, 2.5);
             p.setBrush(Qt::NoBrush);
             // From 180 degrees over another 180 is the lower half, a cradle under the microphone.
             // Its lowest point is at y = 12.5, where the stem begins.
             p.drawArc(QRectF(3.5, 4, 9, 8.5), 180 * 16, 180 * 16);
             p.drawLine(QPointF(8, 12.5), QPointF(8, 15));
             p.drawLine(QPointF(5, 15), QPointF(11, 15));
         }},
        {"document-import",
         [](QPainter& p) {
             Page(p, 5, 1.5, 9.5, 13);
             Arrow(p, QPointF(1, 8), QPointF(10, 8), kGreen);
         }},
        {"preferences-other",
         [](QPainter& p) {
             p.setPen(Line(kInk, 1.2));
             // Three slider tracks; each knob below is 3 wide and centred on its track, for
             // example 2.5 to 5.5 around x = 4.
             for (qreal x : {4.0, 8.0, 12.0})
                 p.drawLine(QPointF(x, 2), QPointF(x, 14));
             p.setBrush(kBlue);
             p.drawRect(QRectF(2.5, 9, 3, 2.5));
             p.drawRect(QRectF(6.5, 4, 3, 2.5));
             p.drawRect(QRectF(10.5, 7, 3, 2.5));
         }},
        {"audio-card",
         [](QPainter& p) {
             p.setPen(Line(kInk));
             p.setBrush(QColor(0x50, 0x58, 0x64));
             p.drawRoundedRect(QRectF(1, 4, 14, 8.5), 1.2, 1.2);
             p.setBrush(kPaper);
             p.drawEllipse(QPointF(5, 8.25), 2, 2);
             p.drawEllipse(QPointF(11, 8.25), 2, 2);
             p.setPen(Line(kGreen, 1.4));
             p.drawPoint(QPointF(8, 6));
         }},
        {"view-list-tree",
         [](QPainter& p) {
             p.setPen(Line(kInk));
             // The lines go first so the root's box covers their upper end. The branches at y = 8
             // and 12 meet the middles of the two child boxes.
             p.drawLine(QPointF(4, 4), QPointF(4, 12));
             p.drawLine(QPointF(4, 8), QPointF(7, 8));
             p.drawLine(QPointF(4, 12), QPointF(7, 12));
             p.setBrush(kAmber);
             p.drawRect(QRectF(2, 2, 4, 3));
             p.setBrush(kBlue);
             p.drawRect(QRectF(7.5, 6.5, 6.5, 3));
             p.drawRect(QRectF(7.5, 10.5, 6.5, 3));
         }},
        {"system-software-update",
         [](QPainter& p) {
             p.setPen(Line(kInk));
             p.setBrush(QColor(0x50, 0x58, 0x64));
             p.drawRect(QRectF(3, 5, 10, 9));
             for (qreal x : {5.0, 8.0, 11.0}) {
                 p.drawLine(QPointF(x, 14), QPointF(x, 15.5));
             }
             // Starts within the chip's body and rises out of its top, so it has to be drawn after
             // the body.
             Arrow(p, QPointF(8, 12.5), QPointF(8, 1), kGreen);
         }},
        {"utilities-terminal",
         [](QPainter& p) {
             p.setPen(Line(kInk));
             p.setBrush(QColor(0x20, 0x24, 0x28));
             p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.2, 1.2);
             p.setPen(Line(kGreen, 1.3));
             p.drawPolyline(QPolygonF({QPointF(4, 5.5), QPointF(6.5, 8), QPointF(4, 10.5)}));
             p.drawLine(QPointF(8, 10.5), QPointF(12, 10.5));
         }},
        {"dialog-warning",
         [](QPainter& p) {
             p.setPen(Line(kInk));
             p.setBrush(kAmber);
             p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(15, 14), QPointF(1, 14)}));
             p.setPen(Line(kInk, 1.8));
             p.drawLine(QPointF(8, 5.5), QPointF(8, 9.5));
             p.drawPoint(QPointF(8, 12));
         }},
    };
    return glyphs;
}

// Draws its glyph at whatever size and pixel ratio is asked, so nothing is scaled up.
class DrawnIconEngine final : public QIconEngine
{
public:
    explicit DrawnIconEngine(QString name) : m_name(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // A name without a glyph paints nothing and leaves the painter untouched.
        const auto found = Glyphs().find(m_name);
        if (found == Glyphs().end())
            return;
        // The painter is the caller's: save and restore keep the transform, pen, brush and opacity
        // set here from leaking into what it draws next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Moves first and scales second, so the offset is not scaled. For a 32 by 32 rectangle at
        // (10, 20) the glyph's centre (8, 8) lands on (26, 36). Pen widths grow with the glyph,
        // and a rectangle that is not square stretches it.
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 16.0, rect.height() / 16.0);
        // Only the disabled mode looks different; active and selected icons are drawn like normal
        // ones.
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.35);
        found->second(*painter);
        painter->restore();
    }

    // The size is in the picture's own pixels; the icon sets the pixel ratio on it.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new pixmap's contents are undefined, so it is cleared before the glyph is painted over
        // it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // The ratio goes unused because the glyph fills whatever number of pixels the size gives.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        return pixmap(size, mode, state);
    }

    // The name is the engine's whole state, so a copy needs nothing else; the caller owns it.
    QIconEngine* clone() const override { return new DrawnIconEngine(m_name); }
    QString key() const override { return QStringLiteral("drawn"); }
    QString iconName() override { return m_name; }

private:
    QString m_name;
};

} // namespace

const std::vector<CommandLook>& CommandLooks()
{
    // An empty shortcut or a null icon means the look has none to give, and the table's own value
    // stays. The standard keys are turned into the platform's own combinations when the list is
    // built, on the first call.
    static const std::vector<CommandLook> looks = {
        {ID_FILE_NEW, QKeySequence(QKeySequence::New), "document-new"},
        {ID_FILE_OPEN, QKeySequence(QKeySequence::Open), "document-open"},
        {kSaveProject, QKeySequence(QKeySequence::Save), "document-save"},
        {ID_FILE_PRINT, QKeySequence(QKeySequence::Print), "document-print"},
        {ID_FILE_PRINT_DIRECT, {}, "document-print"},
        {ID_FILE_PRINT_PREVIEW, {}, "document-print-preview"},
        {ID_FILE_PRINT_SETUP, {}, "document-print"},
        {kCopy, QKeySequence(QKeySequence::Copy), "edit-copy"},
        {kPaste, QKeySequence(QKeySequence::Paste), "edit-paste"},
        {kDeleteItem, QKeySequence(QKeySequence::Delete), "edit-delete"},
        {kRenameItem, QKeySequence(Qt::Key_F2), nullptr},
        {ID_APP_EXIT, {}, "application-exit"},
        {ID_APP_ABOUT, {}, "help-about"},
        {ID_HELP_CONTENTS, {}, "help-contents"},
        {ID_OPTIONS, {}, "preferences-system"},
        {ID_CONTROL_PANEL, {}, "audio-card"},
        {ID_MUTE_OUTPUTS, {}, "audio-volume-muted"},
        {ID_FAULT_INFORMATION, {}, "dialog-warning"},
        {ID_MEASURE_SPEAKERS, {}, "audio-speakers"},
        {ID_MEASURE_ROOM, {}, "audio-input-microphone"},
        {ID_IMPORT_MEASUREMENT, {}, "document-import"},
        {ID_CONFIGURE, {}, "preferences-other"},
        {ID_FIRMWARE_UPGRADE, {}, "system-software-update"},
        {ID_VIEW_PROJECT_EXPLORER, {}, "view-list-tree"},
        {ID_CHART_ADDPOINT, {}, "chart-add-point"},
        {ID_LINK_DEBUG_WINDOW, {}, "utilities-terminal"},
    };
    return looks;
}

void AddCommandLooks(CommandTable& table)
{
    for (const CommandLook& look : CommandLooks()) {
        // Commands not in the table are passed over rather than added.
        const CommandInfo* found = table.Find(look.id);
        if (found == nullptr)
            continue;
        // Works on a copy because found points into the table that Add is about to change.
        CommandInfo row = *found;
        // Only what the look supplies is replaced: the rename command gets F2 here but keeps the
        // icon its row had.
        if (!look.shortcut.isEmpty())
            row.shortcut = look.shortcut;
        if (look.icon != nullptr)
            row.icon = QString::fromLatin1(look.icon);
        table.Add(row);
    }
}

void ApplyCommandIcons(const CommandTable& table, CommandActions& actions)
{
    for (const CommandInfo& row : table.Rows()) {
        // Rows without an action or an icon name are left alone. So are names starting with a
        // colon or a slash, which are Qt resource or file paths rather than icon names.
        QAction* action = actions.Action(row.id);
        if (action == nullptr || row.icon.isEmpty() || row.icon.startsWith(QLatin1Char(':')) ||
            row.icon.startsWith(QLatin1Char('/')))
            continue;
        // A name known neither to the theme nor to the glyphs gives an empty icon, which replaces
        // the one the action had.
        action->setIcon(CommandIcon(row.icon));
    }
}

bool HasDrawnIcon(const QString& name)
{
    return Glyphs().count(name) != 0;
}

QIcon DrawnIcon(const QString& name)
{
    // Checked here so that an unknown name gives a null icon, which a caller can test for; an
    // engine with that name would make an icon that is not null and yet paints nothing. QIcon
    // takes ownership of the engine.
    if (!HasDrawnIcon(name))
        return {};
    return QIcon(new DrawnIconEngine(name));
}

QIcon CommandIcon(const QString& name)
{
    // The theme wins, so a command matches the rest of the desktop where the theme has its icon.
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return DrawnIcon(name);
}
