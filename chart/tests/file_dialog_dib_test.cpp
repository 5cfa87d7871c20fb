/*
 * Drives a file dialog wrapper and an off-screen bitmap through real Qt objects. The tests that
 * open a dialog queue a zero-delay timer before DoModal; it fires inside the dialog's own event
 * loop, reaches the open dialog through RunningDialog and accepts or rejects it, and the results
 * are read once DoModal has returned. The bitmap tests draw through the bitmap's DC or set a
 * palette, then compare single pixels with the expected colours. EnsureApplication comes first in
 * both groups, since Qt widgets need an application object.
 */
#include "tesk/FileDialogEx.h"
#include "tesk/SimpleDIB.h"

#include "qt_app_support.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QTimer>

#include <gtest/gtest.h>

TEST(FileDialogEx, TurnsTheFrameworkFilterIntoQts)
{
    // Fields come in pairs of description and patterns, closed by a double bar. The description
    // keeps its own brackets, and the pattern *.* becomes *, which in Qt also matches names
    // without a dot.
    EXPECT_EQ(CFileDialogEx::QtFilter("Text files (*.txt)|*.txt|All files (*.*)|*.*||"),
              "Text files (*.txt) (*.txt);;All files (*.*) (*)");
    // Qt separates patterns with spaces, so the semicolon has to go.
    EXPECT_EQ(CFileDialogEx::QtFilter("Signals|*.sim;*.wav||"), "Signals (*.sim *.wav)");
    EXPECT_EQ(CFileDialogEx::QtFilter(nullptr), "");
    // A description with no pattern after it still gives an entry, with empty brackets.
    EXPECT_EQ(CFileDialogEx::QtFilter("Broken|"), "Broken ()");
}

TEST(FileDialogEx, ACancelledDialogAnswersIdCancelAndKeepsTheName)
{
    EnsureApplication();
    CFileDialogEx dialog(TRUE, "txt", "start.txt", OFN_FILEMUSTEXIST, "Text|*.txt||");
    // DoModal blocks, so the answer must be queued before the call.
    QTimer::singleShot(0, [&] {
        if (auto* running = qobject_cast<QDialog*>(dialog.RunningDialog()))
            running->reject();
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.GetPathName(), "start.txt");
    EXPECT_EQ(dialog.GetFileExt(), "txt");
    // The pointer is cleared after the run, so it is usable only while DoModal is active.
    EXPECT_EQ(dialog.RunningDialog(), nullptr);
}

TEST(FileDialogEx, AnAcceptedSaveDialogGivesTheChosenPath)
{
    EnsureApplication();
    const QString folder = QString::fromStdString(TestOutputFolder().string());
    CFileDialogEx dialog(FALSE, "txt", (folder + "/saved").toStdString().c_str(),
                         OFN_OVERWRITEPROMPT, "Text|*.txt||");
    QTimer::singleShot(0, [&] {
        auto* running = qobject_cast<QFileDialog*>(dialog.RunningDialog());
        ASSERT_NE(running, nullptr);
        running->selectFile(folder + "/saved.txt");
        QMetaObject::invokeMethod(running, "accept");
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetFileName(), "saved.txt");
}

TEST(FileDialogEx, AMultipleSelectionGivesEveryChosenFileInOrder)
{
    EnsureApplication();
    const QString folder = QString::fromStdString(TestOutputFolder().string());
    for (const char* name : {"one.mic", "two.mic"}) {
        QFile file(folder + "/" + name);
        // The dialog below asks for existing files, so both are made first.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    CFileDialogEx dialog(TRUE, ".mic", nullptr,
                         OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST,
                         "Microphone Files (*.mic)|*.mic|All Files (*.*)|*.*||");
    dialog.SetTitle("Pick");
    dialog.SetInitialFolder(CString(folder.toStdString()));
    QString shownTitle;
    QString shownFolder;
    QTimer::singleShot(0, [&] {
        auto* running = qobject_cast<QFileDialog*>(dialog.RunningDialog());
        ASSERT_NE(running, nullptr);
        shownTitle = running->windowTitle();
        shownFolder = running->directory().absolutePath();
        // The names are given against alphabetical order, so the checks below can tell the order
        // of selection from a sorted one.
        running->selectFile(QStringLiteral("\"two.mic\" \"one.mic\""));
        QMetaObject::invokeMethod(running, "accept");
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shownTitle, "Pick");
    EXPECT_EQ(shownFolder, QDir(folder).absolutePath());
    ASSERT_EQ(dialog.GetPathNames().size(), 2u);
    EXPECT_EQ(QFileInfo(QString::fromStdString(dialog.GetPathNames()[0].str())).fileName(),
              "two.mic");
    EXPECT_EQ(QFileInfo(QString::fromStdString(dialog.GetPathNames()[1].str())).fileName(),
              "one.mic");
    EXPECT_EQ(dialog.GetPathName(), dialog.GetPathNames()[0]);
}

TEST(SimpleDIB, CreateDrawsOffScreenAndDrawCopiesTheWholeBlock)
{
    EnsureApplication();
    CSimpleDIB dib;
    EXPECT_EQ(dib.GetHandle(), nullptr);
    ASSERT_TRUE(dib.Create(100, 50, 24));
    EXPECT_EQ(dib.GetWidth(), 100);
    EXPECT_EQ(dib.GetHeight(), 50);
    ASSERT_NE(dib.GetDC(), nullptr);
    ASSERT_NE(dib.GetBits(), nullptr);
    dib.GetDC()->fillRect(0, 0, 100, 50, Qt::red);

    QImage page(200, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    dib.Draw(&painter, 10, 10);
    painter.end();
    // Exactly the block (10, 10) to (109, 59) is red.
    EXPECT_EQ(page.pixelColor(10, 10), QColor(Qt::red));
    // The last pixel inside is 10 + 100 - 1 = 109 across and 10 + 50 - 1 = 59 down.
    EXPECT_EQ(page.pixelColor(109, 59), QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(110, 59), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(109, 60), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(9, 10), QColor(Qt::white));
    // The DC still draws after the copy.
    dib.GetDC()->fillRect(0, 0, 1, 1, Qt::blue);
}

TEST(SimpleDIB, IndexedBitmapsTakeTheirColoursFromThePalette)
{
    EnsureApplication();
    CSimpleDIB dib;
    // A depth of 7 bits and a width of 0 are both refused, and the same object can still be
    // created afterwards.
    EXPECT_FALSE(dib.Create(10, 10, 7));
    EXPECT_FALSE(dib.Create(0, 10, 8));
    ASSERT_TRUE(dib.Create(4, 4, 8));
    CColors colors;
    ASSERT_TRUE(colors.Create(CColors::PS_16));
    // Nothing has been drawn, so the pixel read below still holds index 0 and gets its colour from
    // the palette alone.
    dib.SetPalette(colors.GetPalette());
    // Index 0 is the first plot colour, blue.
    EXPECT_EQ(QColor(dib.GetHandle()->pixel(0, 0)), QColor(0, 0, 255));
    // Create again releases the old section first.
    ASSERT_TRUE(dib.Create(8, 8, 32));
    EXPECT_EQ(dib.GetWidth(), 8);
}
