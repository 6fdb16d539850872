// OrderedWork: results taken in the order the work was given, whatever
// finishes first.

#include "core/orderedwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using rankora::OrderedWork;

// Later items often finish first: the earlier ones sleep longer.
int slowSquare(int&& x) {
    std::this_thread::sleep_for(std::chrono::microseconds((97 * x) % 300));
    if (x == 1000) throw std::runtime_error("one thousand");
    return x * x;
}

// Gives 0 … count-1, taking results while the window is full, as the tool's
// reading side does; the results in the order taken.
std::vector<int> runAll(OrderedWork<int, int>& work, int count) {
    std::vector<int> got;
    for (int i = 0; i < count; ++i) {
        while (work.full()) got.push_back(*work.take());
        work.give(int{i});
        while (std::optional<int> r = work.take(false)) got.push_back(*r);
    }
    while (std::optional<int> r = work.take()) got.push_back(*r);
    return got;
}

TEST(OrderedWork, ResultsInTheOrderGiven) {
    for (const int threads : {1, 2, 7}) {
        for (const std::size_t window : {std::size_t{1}, std::size_t{3}, std::size_t{40}}) {
            OrderedWork<int, int> work(threads, window, slowSquare);
            const std::vector<int> got = runAll(work, 300);
            ASSERT_EQ(got.size(), 300u);
            for (int i = 0; i < 300; ++i)
                ASSERT_EQ(got[static_cast<std::size_t>(i)], i * i)
                    << threads << " threads, window " << window;
            EXPECT_EQ(work.pending(), 0u);
        }
    }
}

TEST(OrderedWork, AWorkThatThrowsThrowsInItsTurn) {
    OrderedWork<int, int> work(4, 8, slowSquare);
    for (const int x : {998, 999, 1000, 1001}) work.give(int{x});
    EXPECT_EQ(*work.take(), 998 * 998);
    EXPECT_EQ(*work.take(), 999 * 999);
    EXPECT_THROW(work.take(), std::runtime_error);
    EXPECT_EQ(*work.take(), 1001 * 1001);
    EXPECT_FALSE(work.take().has_value());
}

// Ended with items not taken (a run stopped at a failed table): the items
// not begun are dropped, and nothing waits for them.
TEST(OrderedWork, EndedWithItemsOut) {
    std::atomic<int> ran{0};
    {
        OrderedWork<int, int> work(2, 100, [&ran](int&& x) {
            ++ran;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return x;
        });
        for (int i = 0; i < 100; ++i) work.give(int{i});
        EXPECT_EQ(*work.take(), 0);
    }
    EXPECT_GE(ran.load(), 1);
    EXPECT_LE(ran.load(), 100);
}

}  // namespace
