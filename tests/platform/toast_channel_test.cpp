// A toast is answered at most once: the first response wins, a close after it changes nothing,
// and a toast given up wakes its waiter with no response.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/toast.h"

namespace {

using qm::platform::ToastChannel;
using qm::platform::ToastResponse;

// Each case runs its steps on a fresh channel, then checks what receive() returns and which token
// is kept; only the first send or close decides both.
TEST(ToastChannel, TheFirstAnswerWinsWithItsActivationToken) {
    using Step = std::function<void(ToastChannel&)>;
    const Step click = [](ToastChannel& c) { c.send(ToastResponse::Activated, "first_TIME7"); };
    const Step click_again = [](ToastChannel& c) { c.send(ToastResponse::Activated, "second"); };
    const Step dismiss = [](ToastChannel& c) { c.send(ToastResponse::Dismissed); };
    // close() gives the toast up with no response, so a later receive() yields nullopt.
    const Step give_up = [](ToastChannel& c) { c.close(); };
    const struct {
        const char* name;
        std::vector<Step> steps;
        // nullopt is what receive() returns when the channel was given up before any answer.
        std::optional<ToastResponse> got;
        std::string token;
    } cases[] = {
        {"click then close", {click, dismiss}, ToastResponse::Activated, "first_TIME7"},
        {"close then click", {dismiss, click}, ToastResponse::Dismissed, ""},
        {"click then given up", {click, give_up}, ToastResponse::Activated, "first_TIME7"},
        {"given up then click", {give_up, click}, std::nullopt, ""},
        {"two clicks", {click, click_again}, ToastResponse::Activated, "first_TIME7"},
    };
    // A Dismissed answer carries no token, which is why the "close then click" case expects an
    // empty one.
    for (const auto& c : cases) {
        ToastChannel channel;
        // A new channel holds no token until an Activated answer arrives.
        EXPECT_EQ(channel.activation_token(), "") << c.name;
        for (const auto& step : c.steps) step(channel);
        // This does not block, because every case has at least one step that answers or gives up.
        EXPECT_EQ(channel.receive(), c.got) << c.name;
        EXPECT_EQ(channel.activation_token(), c.token) << c.name;
    }
}

TEST(ToastChannel, AWaiterBlocksUntilTheAnswerComesFromAnotherThread) {
    ToastChannel channel;
    // receive() runs on its own thread so the main thread can watch it stay blocked.
    auto waiter = std::async(std::launch::async, [&] { return channel.receive(); });
    // With no answer after 100 ms, the waiter must still be waiting.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // close() is called from a third thread and joined, so the wake-up has to cross threads.
    std::thread([&] { channel.close(); }).join();
    // The 5 s bound turns a lost wake-up into a failure instead of a hung run.
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), std::nullopt);
}

// Answering and giving up are each tried before and after on_response is attached; the handler
// must run exactly once with the first outcome.
TEST(ToastChannel, AHandlerRunsOnceWithTheFirstAnswerWhenItComesOrAtOnce) {
    const struct {
        const char* name;
        bool answered_before;  // the answer is in before the handler is attached
        bool give_up;
        std::optional<ToastResponse> got;
    } cases[] = {
        {"click after attaching", false, false, ToastResponse::Activated},
        {"click before attaching", true, false, ToastResponse::Activated},
        {"given up after attaching", false, true, std::nullopt},
        {"given up before attaching", true, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToastChannel channel;
        const auto answer = [&] {
            if (c.give_up)
                channel.close();
            else
                channel.send(ToastResponse::Activated);
        };
        // Answering first checks that attaching a handler to an already answered channel runs it
        // at once.
        if (c.answered_before) answer();
        std::vector<std::optional<ToastResponse>> seen;
        // The handler receives nullopt when the channel was closed without a response.
        channel.on_response([&](std::optional<ToastResponse> r) { seen.push_back(r); });
        if (!c.answered_before) answer();
        // Later answers change nothing and run nothing.
        channel.send(ToastResponse::Dismissed);
        channel.close();
        // ASSERT stops the case before seen[0] is read if the handler never ran.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], c.got);
    }
}

}  // namespace
