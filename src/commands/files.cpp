#include "src/commands/files.h"

#include <chrono>
#include <memory>
#include <string_view>
#include <utility>

#include "base/files.h"
#include "base/log.h"
#include "framework/args.h"
#include "platform/opener.h"

namespace quenmar {
namespace {

constexpr std::string_view kClosedChannel = "receiving on a closed channel";
// How long `open_url` waits for the handler to fail (no handler for the scheme, say) before it
// counts as handed over: a handler that shows the page or dials may run for as long as it is
// open.
constexpr std::chrono::milliseconds kHandlerVerdictWithin{2000};

qm::platform::Opener& opener() {
    static const std::unique_ptr<qm::platform::Opener> instance =
        qm::platform::make_desktop_opener();
    return *instance;
}

// The one answer of a save dialog's call. When the last holder goes without answering (the
// dialog never reported), the call rejects as a closed channel.
class AnswerSender {
public:
    explicit AnswerSender(qm::Responder responder) : responder_(std::move(responder)) {}
    ~AnswerSender() {
        if (!responder_.settled()) responder_.reject(std::string(kClosedChannel));
    }
    AnswerSender(const AnswerSender&) = delete;
    AnswerSender& operator=(const AnswerSender&) = delete;

    void path(const std::string& path) const { responder_.resolve(path); }
    void cancelled() const { responder_.resolve(nullptr); }
    void error(std::string text) const { responder_.reject(std::move(text)); }

private:
    qm::Responder responder_;
};

void on_save_html_result(const std::optional<std::string>& path, const std::string& html,
                         const AnswerSender& sender) {
    if (!path) return sender.cancelled();
    if (auto written = qm::write_whole_file(*path, html); !written)
        return sender.error("写入文件失败: " + written.error().message);
    qm::log::info(kCommandsTarget, "HTML 已保存: {}", *path);
    // The handler may fail to start, or start and fail later (no program for the type).
    auto not_opened = [](const qm::Status& opened) {
        if (!opened)
            qm::log::warn(kCommandsTarget, "保存后自动打开 HTML 文件失败（用户可手动打开）: {}",
                          "无法打开文件: " + opened.error().message);
    };
    not_opened(opener().open(*path, not_opened));
    sender.path(*path);
}

void on_save_file_dialog_result(const std::optional<std::string>& path,
                                const AnswerSender& sender) {
    if (path)
        sender.path(*path);
    else
        sender.cancelled();
}

// Shows the dialog through the dialog facility; without it the call ends as a closed channel.
void show_save_dialog(qm::App& app, qm::SaveDialogRequest request, qm::SaveDialogCallback done) {
    if (auto* dialogs = app.plugin<qm::DialogPlugin>())
        dialogs->save(std::move(request), std::move(done));
}

}  // namespace

std::vector<qm::SaveDialogFilter> parse_dialog_filters(const std::vector<std::string>& entries) {
    std::vector<qm::SaveDialogFilter> filters;
    for (const auto& entry : entries) {
        const auto colon = entry.find(':');
        if (colon == std::string::npos) continue;
        filters.push_back({entry.substr(0, colon), {entry.substr(colon + 1)}});
    }
    return filters;
}

void save_html(qm::App& app, qm::Invocation& call) {
    const qm::Args args(call);
    auto html = args.required<std::string>("html");
    auto default_name = args.required<std::string>("defaultName");
    auto sender = std::make_shared<AnswerSender>(call.responder);
    show_save_dialog(app, {"保存 HTML 文件", std::move(default_name), {{"HTML 文件", {"html"}}}},
                     [html = std::move(html), sender](const std::optional<std::string>& path) {
                         on_save_html_result(path, html, *sender);
                     });
}

void save_file_dialog(qm::App& app, qm::Invocation& call) {
    const qm::Args args(call);
    auto title = args.required<std::string>("title");
    auto default_name = args.required<std::string>("defaultName");
    auto filters = parse_dialog_filters(args.required<std::vector<std::string>>("filters"));
    auto sender = std::make_shared<AnswerSender>(call.responder);
    show_save_dialog(app, {std::move(title), std::move(default_name), std::move(filters)},
                     [sender](const std::optional<std::string>& path) {
                         on_save_file_dialog_result(path, *sender);
                     });
}

Answer print_html(const std::string&) {
    return qm::fail("打印功能尚未实现，请先保存为文件后手动打印");
}

void open_url(qm::App& app, qm::Invocation& call) {
    auto url = qm::Args(call).required<std::string>("url");
    if (!url.starts_with("https://") && !url.starts_with("tel:"))
        return call.responder.reject("仅允许 https:// 和 tel: 协议的 URL");
    // The wait for the handler's verdict is not the GUI thread's.
    app.spawn_task([url = std::move(url), responder = call.responder] {
        if (auto opened = opener().open_and_wait(url, kHandlerVerdictWithin); !opened)
            return responder.reject(opened.error().message);
        qm::log::info(kCommandsTarget, "已打开 URL: {}", url);
        responder.resolve(nullptr);
    });
}

// The log texts name Windows on every platform: log readers and the tests look for them.
Answer open_notification_settings() {
    if (auto opened = opener().open_notification_settings(); !opened) {
        qm::log::error(kCommandsTarget, "打开 Windows 系统设置失败: {}", opened.error().message);
        return qm::fail("打开系统设置失败: " + opened.error().message);
    }
    qm::log::info(kCommandsTarget, "已打开 Windows 系统通知设置页面");
    return nullptr;
}

}  // namespace quenmar
