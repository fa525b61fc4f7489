#include "framework/plugins/dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStringList>

namespace qm {

void DialogPlugin::save(SaveDialogRequest request, SaveDialogCallback done) {
    if (backend_)
        backend_(std::move(request), std::move(done));
    else
        show_qt_save_dialog(request, std::move(done));
}

void show_qt_save_dialog(const SaveDialogRequest& request, SaveDialogCallback done) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;

    auto* dialog = new QFileDialog(nullptr, QString::fromStdString(request.title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowModality(Qt::ApplicationModal);
    // Qt starts a dialog where the last one ended and offers its recent folders, in this
    // process and from its settings file; each save starts afresh in the working folder.
    dialog->setDirectory(QDir::currentPath());
    dialog->setHistory({});
    QStringList filters;
    for (const auto& f : request.filters) {
        QStringList patterns;
        for (const auto& ext : f.extensions) patterns << "*." + QString::fromStdString(ext);
        filters << QString::fromStdString(f.name) + " (" + patterns.join(' ') + ")";
    }
    if (!filters.isEmpty()) dialog->setNameFilters(filters);
    dialog->selectFile(QString::fromStdString(request.file_name));

    // finished comes exactly once, also when the dialog is closed by its window's close button.
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, done = std::move(done)](int result) {
                         const QStringList chosen = dialog->selectedFiles();
                         if (result == QDialog::Accepted && !chosen.isEmpty())
                             done(chosen.front().toStdString());
                         else
                             done(std::nullopt);
                     });
    // show() keeps the modality; open() would make it modal to a parent it does not have,
    // which blocks nothing.
    dialog->show();
}

}  // namespace qm
