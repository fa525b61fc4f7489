// A toast is answered at most once: the first response wins, a close after it changes nothing,
// and a toast given up wakes its waiter with no response.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/toast.h"

namespace {

using qm::platform::ToastChannel;
using qm::platform::ToastResponse;

TEST(ToastChannel, TheFirstAnswerWins) {
    using Step = std::function<void(ToastChannel&)>;
    const Step click = [](ToastChannel& c) { c.send(ToastResponse::Activated); };
    const Step dismiss = [](ToastChannel& c) { c.send(ToastResponse::Dismissed); };
    const Step give_up = [](ToastChannel& c) { c.close(); };
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::optional<ToastResponse> got;
    } cases[] = {
        {"click then close", {click, dismiss}, ToastResponse::Activated},
        {"close then click", {dismiss, click}, ToastResponse::Dismissed},
        {"click then given up", {click, give_up}, ToastResponse::Activated},
        {"given up then click", {give_up, click}, std::nullopt},
    };
    for (const auto& c : cases) {
        ToastChannel channel;
        for (const auto& step : c.steps) step(channel);
        EXPECT_EQ(channel.receive(), c.got) << c.name;
    }
}

TEST(ToastChannel, AWaiterBlocksUntilTheAnswerComesFromAnotherThread) {
    ToastChannel channel;
    auto waiter = std::async(std::launch::async, [&] { return channel.receive(); });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    std::thread([&] { channel.close(); }).join();
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), std::nullopt);
}

}  // namespace
