#include "src/tray.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace quenmar {

qm::Status create_tray(qm::App& app) {
    const auto& ctx = app.context();
    auto* tray = new QSystemTrayIcon(qApp);
    if (ctx.icon.rgba) {
        QImage image(ctx.icon.rgba, ctx.icon.width, ctx.icon.height, QImage::Format_RGBA8888);
        tray->setIcon(QIcon(QPixmap::fromImage(image.copy())));
    }
    tray->setToolTip(QString::fromStdString(ctx.product_name));
    tray->show();
    return {};
}

}  // namespace quenmar
