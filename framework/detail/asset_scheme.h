#pragma once
// The application scheme's handler: GET requests for host "localhost" are answered from the
// embedded assets; an HTML document goes out with the page's security policy, which names the
// hashes of the scripts it may run. The map frame's host (another origin) answers with the
// frame's files only, under the frame's policy. GUI thread only.

#include <QObject>
#include <QWebEngineUrlSchemeHandler>

namespace qm {
struct AppContext;
}  // namespace qm

namespace qm::detail {

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    // `context` must outlive the handler.
    AssetSchemeHandler(const AppContext& context, QObject* parent);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    const AppContext& context_;
};

}  // namespace qm::detail
