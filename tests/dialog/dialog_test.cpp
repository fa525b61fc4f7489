// The Qt save dialog behind the dialog facility, shown for real on the offscreen platform and
// answered the way a user would: the request's title, name and filters as shown, and the
// one answer after accepting or cancelling.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>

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

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // A real widget needs no display on the offscreen platform.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
