#pragma once
// The application: context, plugins, managed state, windows, events and the command path.
// App methods are GUI-thread only unless marked "any thread".

#include <any>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "framework/app_context.h"
#include "framework/invocation.h"
#include "framework/plugin.h"
#include "framework/window.h"

namespace qm {

class EventPlugin;

namespace detail {
class RunLoop;
}

class App {
public:
    using InvokeHandler = std::function<bool(App&, Invocation&)>;
    using SetupHook = std::function<Status(App&)>;
    using WindowEventHandler = std::function<void(App&, Window&, WindowEvent&)>;

    const AppContext& context() const { return context_; }

    // The window with this label, or null.
    Window* window(std::string_view label) const;

    // Any thread: delivers `payload` to every listener of `event` in every window.
    void emit(const std::string& event, nlohmann::json payload);

    // Any thread: ends the event loop; the process then exits with `code`.
    void exit(int code);

    // Any thread: runs `task` on the async runtime's thread pool. A fatal error inside it
    // ends only that task.
    void spawn_task(std::function<void()> task);

    // Attaches the handler of one window's events (close request, destroy, focus).
    void on_window_event(const std::string& label, WindowEventHandler handler);

    // Any thread: runs `fn` on the GUI thread (queued).
    void run_on_main(std::function<void()> fn);

    // The per-user data folder named by the identifier ($XDG_DATA_HOME/<identifier>), or an
    // error when the user's data location cannot be determined.
    Result<std::filesystem::path> data_dir() const;

    template <class T>
    T& state() {
        return *std::any_cast<std::shared_ptr<T>&>(states_.at(typeid(T)));
    }

    template <class T>
    T* plugin() {
        for (auto& p : plugins_)
            if (auto* typed = dynamic_cast<T*>(p.get())) return typed;
        return nullptr;
    }

    // The full command path for one call: permission check for framework commands, plugin or
    // host handler, "Command X not found" when nothing handles it. Whatever a handler throws
    // rejects the call with the exception's text (an argument error with its own text).
    void dispatch(Invocation call);

    // The event loop has ended; the windows are going as part of the quit.
    bool quitting() const { return quitting_; }

private:
    friend class Builder;
    friend class detail::RunLoop;
    // What the windows ask of the application (app.cpp).
    friend class AppWindowHost;
    App() = default;
    // Initialises the plugins in their registration order; a failure is a fatal error.
    void start_plugins();
    // Shuts the plugins down in the reverse order.
    void stop_plugins();
    void forget_listeners(const std::string& window);
    void window_event(Window& window, WindowEvent& event);
    void route(Invocation& call);

    AppContext context_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::map<std::type_index, std::any> states_;
    InvokeHandler invoke_handler_;
    SetupHook setup_;
    std::map<std::string, WindowEventHandler> window_handlers_;
    std::vector<std::unique_ptr<Window>> windows_;
    // The registered "event" facility, which delivers App::emit; null without one.
    EventPlugin* events_ = nullptr;
    bool quitting_ = false;
};

class Builder {
public:
    Builder();
    ~Builder();
    Builder& plugin(std::unique_ptr<Plugin> plugin);
    template <class T>
    Builder& manage(std::shared_ptr<T> state) {
        app_->states_[typeid(T)] = std::move(state);
        return *this;
    }
    Builder& setup(App::SetupHook hook);
    Builder& invoke_handler(App::InvokeHandler handler);

    // Takes the context and initialises the plugins, without windows or an event loop; the
    // Builder keeps owning the App. Used by the host's unit tests.
    App& build_headless(AppContext context);

    // Builds the application from the context and runs the event loop; ends the process with
    // the exit code requested through App::exit. Never returns.
    [[noreturn]] void run(AppContext context, int argc, char** argv);

private:
    std::unique_ptr<App> app_;
};

}  // namespace qm
