// The Qt save dialog behind the dialog facility, shown for real on the offscreen platform and
// answered the way a user would: the request's title, name and filters as shown, the one
// answer after accepting or cancelling, a main window that takes no input while it is open
// and no folder remembered from one dialog to the next.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/plugins/dialog.h"

namespace {

using testing::ElementsAre;

struct Answers {
    int calls = 0;
    std::optional<std::string> path;
};

QFileDialog* shown_dialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// The application's main window, counting the key presses and clicks that reach it.
class MainWindow : public QWidget {
public:
    MainWindow() {
        resize(400, 300);
        setFocusPolicy(Qt::StrongFocus);
    }
    int keys = 0;
    int clicks = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class QtSaveDialog : public testing::Test {
protected:
    std::filesystem::path dir = [] {
        std::string tmpl = "/tmp/quenmar-dialog-XXXXXX";
        return std::filesystem::path(::mkdtemp(tmpl.data()));
    }();
    ~QtSaveDialog() override { std::filesystem::remove_all(dir); }

    QFileDialog* show(qm::SaveDialogRequest request, Answers& answers) {
        qm::DialogPlugin plugin;
        plugin.save(std::move(request), [&answers](std::optional<std::string> path) {
            ++answers.calls;
            answers.path = std::move(path);
        });
        settle();
        return shown_dialog();
    }
};

TEST_F(QtSaveDialog, ShowsTheRequestAndAnswersTheAcceptedPathOnce) {
    Answers answers;
    QFileDialog* dialog = show(
        {"导出:订单 ", "orders 1.csv", {{"网页", {"html"}}, {"纯文本", {"txt"}}, {"a", {"b:c"}}}},
        answers);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "导出:订单 ");
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(dialog->isModal());
    std::vector<std::string> filters;
    for (const auto& f : dialog->nameFilters()) filters.push_back(f.toStdString());
    EXPECT_THAT(filters, ElementsAre("网页 (*.html)", "纯文本 (*.txt)", "a (*.b:c)"));
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text().toStdString(), "orders 1.csv");

    dialog->setDirectory(QString::fromStdString(dir.string()));
    name->setText(QStringLiteral("报表.html"));  // what the user types
    static_cast<QDialog*>(dialog)->accept();     // what the Save button does
    settle();
    EXPECT_EQ(answers.calls, 1);
    EXPECT_EQ(answers.path, (dir / "报表.html").string());
    EXPECT_EQ(shown_dialog(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir / "报表.html")) << "the dialog only asks";
}

TEST_F(QtSaveDialog, CancellingOrClosingAnswersNoneAndNoFiltersAreShownWithoutAny) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "cancelled");
        Answers answers;
        QFileDialog* dialog = show({"t", "d.txt", {}}, answers);
        ASSERT_NE(dialog, nullptr);
        EXPECT_THAT(dialog->nameFilters(), ElementsAre(QFileDialog::tr("All Files (*)")));
        if (close)
            dialog->close();
        else
            dialog->reject();
        settle();
        EXPECT_EQ(answers.calls, 1);
        EXPECT_EQ(answers.path, std::nullopt);
    }
}

TEST_F(QtSaveDialog, TheMainWindowTakesNoInputWhileTheDialogIsOpen) {
    MainWindow main;
    main.show();
    main.activateWindow();
    main.setFocus();
    settle();
    // Input the way the window system delivers it: to the window, not to the widget.
    auto press_and_click = [&main] {
        QTest::keyClick(main.windowHandle(), Qt::Key_A);
        QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, QPoint(200, 150));
        settle();
    };
    press_and_click();
    ASSERT_EQ(main.keys, 1) << "the input reaches the window without a dialog";
    ASSERT_EQ(main.clicks, 1);

    Answers answers;
    QFileDialog* dialog = show({"t", "d.txt", {}}, answers);
    ASSERT_NE(dialog, nullptr);
    press_and_click();
    EXPECT_EQ(main.keys, 1) << "a key press reached the main window behind the dialog";
    EXPECT_EQ(main.clicks, 1) << "a click reached the main window behind the dialog";

    dialog->reject();
    settle();
    press_and_click();
    EXPECT_EQ(main.keys, 2) << "the window takes input again once the dialog is gone";
    EXPECT_EQ(main.clicks, 2);
}

TEST_F(QtSaveDialog, EachDialogStartsInTheDefaultFolder) {
    const std::string start = QDir::currentPath().toStdString();
    Answers first;
    QFileDialog* dialog = show({"t", "a.txt", {}}, first);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), start);
    // The user goes elsewhere and saves there.
    dialog->setDirectory(QString::fromStdString(dir.string()));
    static_cast<QDialog*>(dialog)->accept();
    settle();
    ASSERT_EQ(first.path, (dir / "a.txt").string());

    Answers second;
    dialog = show({"t", "b.txt", {}}, second);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), start)
        << "the last dialog's folder came back";
    std::vector<std::string> offered;  // the folders of the back button and the folder list
    for (const auto& folder : dialog->history()) offered.push_back(folder.toStdString());
    EXPECT_THAT(offered, testing::Each(start)) << "the last dialog's folders are offered";
    dialog->reject();
    settle();
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // A real widget needs no display on the offscreen platform.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's file dialog keeps a settings file of its own; this run's is its own.
    std::string config = "/tmp/quenmar-dialog-config-XXXXXX";
    ::setenv("XDG_CONFIG_HOME", ::mkdtemp(config.data()), 1);
    QApplication app(argc, argv);
    const int failed = RUN_ALL_TESTS();
    std::filesystem::remove_all(config);
    return failed;
}
