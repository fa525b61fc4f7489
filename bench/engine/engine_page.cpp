// The host's web engine on its own: one window of the host's size showing one http address, with
// nothing of the host around it (no bridge, no scheme of its own, no engine switches of its own).
// Benchmarks load the bundle in it beside the host to tell the host's share of a figure from the
// engine's. Its DevTools port comes from QTWEBENGINE_REMOTE_DEBUGGING, as the host's does.
//   quenmar-engine-page http://127.0.0.1:PORT/path
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QUrl url = args.size() == 2 ? QUrl(args.at(1), QUrl::StrictMode) : QUrl();
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        std::fprintf(stderr, "usage: quenmar-engine-page http://HOST:PORT/PATH\n");
        return 2;
    }
    QWebEngineView view;
    view.resize(1280, 800);
    view.load(url);
    view.show();
    return app.exec();
}
