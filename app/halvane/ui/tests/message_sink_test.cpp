// The program's message boxes: which buttons a style shows and what the user's choice, or
// Escape, answers the caller.
#include "GuiTestSupport.h"

#include "shell/MessageSink.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace gui_test;

namespace {

// Runs each table row through AfxMessageBox against a real Qt message box. That call returns only
// once the box is answered, so the test first starts a polling timer, whose callback fires while
// the box is up, records its buttons and icon, and then clicks a button or sends Escape. When the
// call returns, its answer and the recorded values are compared with what the style asks for.
enum class Choice { Yes, No, Cancel, Ok, Retry, Escape };

struct AnswerCase
{
    const char* name;
    UINT style;
    Choice choice;
    int expected;
};

// Waits for the box to come up, then answers it as the user would.
void AnswerWhenShown(Choice choice, QMessageBox::StandardButtons& seen, QMessageBox::Icon& icon)
{
    // Has no parent and outlives this function; the callback disposes of it once a box was found.
    auto* timer = new QTimer;
    // The caller's seen and icon are written later through references, so both must stay alive
    // until the box has been answered.
    QObject::connect(timer, &QTimer::timeout, [=, &seen, &icon] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A tick that comes before the box is up does nothing, and the next one looks again 5 ms
        // later.
        if (box == nullptr)
            return;
        // Stopped before answering, so that no later tick answers a second time; deleteLater
        // because the timer is still emitting its signal here.
        timer->stop();
        timer->deleteLater();
        seen = box->standardButtons();
        icon = box->icon();
        const auto click = [box](QMessageBox::StandardButton which) {
            // A row's choice must be a button its style shows: otherwise button() gives null,
            // nothing is clicked and the box stays up.
            if (QAbstractButton* button = box->button(which))
                button->click();
        };
        switch (choice) {
        case Choice::Yes:
            click(QMessageBox::Yes);
            break;
        case Choice::No:
            click(QMessageBox::No);
            break;
        case Choice::Cancel:
            click(QMessageBox::Cancel);
            break;
        case Choice::Ok:
            click(QMessageBox::Ok);
            break;
        case Choice::Retry:
            click(QMessageBox::Retry);
            break;
        case Choice::Escape: {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &escape);
            break;
        }
        }
    });
    timer->start(5);
}

class MessageSinkTest : public ::testing::TestWithParam<AnswerCase>
{
protected:
    void SetUp() override
    {
        Application();
        SetMessageSink(&m_sink);
    }
    // The sink is a member of the fixture, so its pointer is withdrawn before the fixture is
    // destroyed.
    void TearDown() override { SetMessageSink(nullptr); }

    CQtMessageSink m_sink;
};

TEST_P(MessageSinkTest, TheUsersChoiceReachesTheCaller)
{
    const AnswerCase& c = GetParam();
    QMessageBox::StandardButtons seen;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    AnswerWhenShown(c.choice, seen, icon);
    EXPECT_EQ(AfxMessageBox("Save the changes to Studio A?", c.style), c.expected);

    QMessageBox::StandardButtons expected;
    // The low four bits pick the buttons and the next four the icon: MB_YESNO | MB_ICONQUESTION is
    // 0x24, giving 0x04 here and 0x20 below. MB_OK is 0 and takes the default.
    switch (c.style & 0x0F) {
    case MB_YESNO:
        expected = QMessageBox::Yes | QMessageBox::No;
        break;
    case MB_YESNOCANCEL:
        expected = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case MB_OKCANCEL:
        expected = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case MB_RETRYCANCEL:
        expected = QMessageBox::Retry | QMessageBox::Cancel;
        break;
    default:
        expected = QMessageBox::Ok;
    }
    EXPECT_EQ(seen, expected);
    if ((c.style & 0xF0) == MB_ICONQUESTION) {
        EXPECT_EQ(icon, QMessageBox::Question);
    }
}

// The names become part of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Answers, MessageSinkTest,
    ::testing::Values(AnswerCase{"YesOfYesNo", MB_YESNO | MB_ICONQUESTION, Choice::Yes, IDYES},
                      AnswerCase{"NoOfYesNo", MB_YESNO | MB_ICONQUESTION, Choice::No, IDNO},
                      // A yes/no box closed without a choice must not count as a yes.
                      AnswerCase{"EscapeOfYesNo", MB_YESNO, Choice::Escape, IDNO},
                      AnswerCase{"YesOfYesNoCancel", MB_YESNOCANCEL, Choice::Yes, IDYES},
                      AnswerCase{"NoOfYesNoCancel", MB_YESNOCANCEL | MB_ICONQUESTION, Choice::No,
                                 IDNO},
                      AnswerCase{"CancelOfYesNoCancel", MB_YESNOCANCEL, Choice::Cancel, IDCANCEL},
                      AnswerCase{"EscapeOfYesNoCancel", MB_YESNOCANCEL, Choice::Escape, IDCANCEL},
                      AnswerCase{"CancelOfOkCancel", MB_OKCANCEL, Choice::Cancel, IDCANCEL},
                      AnswerCase{"EscapeOfOkCancel", MB_OKCANCEL, Choice::Escape, IDCANCEL},
                      AnswerCase{"RetryOfRetryCancel", MB_RETRYCANCEL, Choice::Retry, IDRETRY},
                      AnswerCase{"EscapeOfOk", MB_OK | MB_ICONWARNING, Choice::Escape, IDOK},
                      AnswerCase{"OkOfOk", MB_OK, Choice::Ok, IDOK}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

} // namespace
