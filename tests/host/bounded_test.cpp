// A memory with a limit forgets the least recently used entry first, by
// count or by the cost each entry names, keeps the newest even when it alone
// is over the limit, and forgets nothing a look leaves alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_bounded.h"

namespace {

// A memory of three entries' worth, by count, or by a cost of up to 10.
using ByCount = HostBounded<int, std::string, 3>;
using ByCost = HostBounded<int, std::string, 10>;

// Each step: 'p' puts key at cost, 'u' uses it, 'f' finds it (no use), 'e'
// erases it, 'r' gives it a new cost.
struct Step {
    char op;
    int key;
    size_t cost;
};

// The keys kept, from the least recently used to the most.
template <class M> std::string kept(const M& m)
{
    std::string out;
    for (const auto& e : m.by_use)
        out += std::to_string(e.second) + " ";
    return out;
}

template <class M> std::string run(const std::vector<Step>& steps, std::string* forgotten)
{
    M m;
    for (const Step& s : steps) {
        switch (s.op) {
        case 'p':
            host_bounded_put(
                m, s.key, std::string("v").append(std::to_string(s.key)), s.cost,
                [&](const int& key, std::string& value) { *forgotten += value + "@" + std::to_string(key) + " "; });
            break;
        case 'u':
            host_bounded_use(m, s.key);
            break;
        case 'f':
            host_bounded_find(m, s.key);
            break;
        case 'e':
            host_bounded_erase(m, s.key);
            break;
        case 'r':
            host_bounded_recost(m, s.key, s.cost);
            break;
        }
    }
    return kept(m) + "cost " + std::to_string(m.cost);
}

TEST(Bounded, ForgetsTheLeastRecentlyUsedFirst)
{
    const struct {
        const char* story;
        bool by_cost;
        std::vector<Step> steps;
        const char* kept;
        const char* forgotten;
    } cases[] = {
        {"within the limit nothing goes", false, {{'p', 1, 1}, {'p', 2, 1}, {'p', 3, 1}}, "1 2 3 cost 3", ""},
        {"past it the oldest goes",
         false,
         {{'p', 1, 1}, {'p', 2, 1}, {'p', 3, 1}, {'p', 4, 1}},
         "2 3 4 cost 3",
         "v1@1 "},
        {"a use makes an entry the newest",
         false,
         {{'p', 1, 1}, {'p', 2, 1}, {'p', 3, 1}, {'u', 1, 0}, {'p', 4, 1}},
         "3 1 4 cost 3",
         "v2@2 "},
        {"a find is no use",
         false,
         {{'p', 1, 1}, {'p', 2, 1}, {'p', 3, 1}, {'f', 1, 0}, {'p', 4, 1}},
         "2 3 4 cost 3",
         "v1@1 "},
        {"a put again replaces, as the newest",
         false,
         {{'p', 1, 1}, {'p', 2, 1}, {'p', 3, 1}, {'p', 1, 1}, {'p', 4, 1}},
         "3 1 4 cost 3",
         "v2@2 "},
        {"an erased entry leaves room",
         false,
         {{'p', 1, 1}, {'p', 2, 1}, {'p', 3, 1}, {'e', 2, 0}, {'p', 4, 1}},
         "1 3 4 cost 3",
         ""},
        {"by cost as many go as make room",
         true,
         {{'p', 1, 4}, {'p', 2, 4}, {'p', 3, 2}, {'p', 4, 7}},
         "3 4 cost 9",
         "v1@1 v2@2 "},
        {"an entry over the limit alone is kept", true, {{'p', 1, 4}, {'p', 2, 12}}, "2 cost 12", "v1@1 "},
        {"a new cost counts at the next put",
         true,
         {{'p', 1, 4}, {'p', 2, 4}, {'r', 1, 8}, {'p', 3, 1}},
         "2 3 cost 5",
         "v1@1 "},
    };
    for (const auto& c : cases) {
        std::string forgotten;
        std::string result = c.by_cost ? run<ByCost>(c.steps, &forgotten) : run<ByCount>(c.steps, &forgotten);
        EXPECT_EQ(result, c.kept) << c.story;
        EXPECT_EQ(forgotten, c.forgotten) << c.story;
    }
}

TEST(Bounded, FindsWhatItKeepsAndStartsEmptyAgain)
{
    ByCount m;
    host_bounded_put(m, 1, std::string("one"));
    ASSERT_NE(host_bounded_find(m, 1), nullptr);
    *host_bounded_find(m, 1) = "changed";
    EXPECT_EQ(*host_bounded_use(m, 1), "changed");
    EXPECT_EQ(host_bounded_find(m, 2), nullptr);
    EXPECT_EQ(host_bounded_use(m, 2), nullptr);
    m = ByCount{};
    EXPECT_EQ(host_bounded_find(m, 1), nullptr);
    EXPECT_EQ(m.cost, 0u);
}

}   // namespace
