// The bodies' names: each found by its own name in any case, nothing else
// taken for a body.
#include <gtest/gtest.h>

#include "astro/solar_system.h"

namespace velno::astro {
namespace {

struct NameCase {
    const char* text;
    std::optional<Body> expected;
};

class BodyByNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(BodyByNameTest, FindsTheBodyOrNone) {
    EXPECT_EQ(BodyByName(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Names, BodyByNameTest,
    ::testing::Values(NameCase{"Sun", Body::Sun}, NameCase{"moon", Body::Moon},
                      NameCase{"MERCURY", Body::Mercury}, NameCase{"vEnUs", Body::Venus},
                      NameCase{"Mars", Body::Mars}, NameCase{"jupiter", Body::Jupiter},
                      NameCase{"Saturn", Body::Saturn}, NameCase{"uranus", Body::Uranus},
                      NameCase{"Neptune", Body::Neptune}, NameCase{"Pluto", std::nullopt},
                      NameCase{"Earth", std::nullopt}, NameCase{"", std::nullopt},
                      NameCase{"Mar", std::nullopt}, NameCase{"Marss", std::nullopt},
                      NameCase{" Moon", std::nullopt}, NameCase{"M42", std::nullopt}));

TEST(BodyName, EveryBodyIsFoundByItsOwnName) {
    for (Body body : {Body::Sun, Body::Moon, Body::Mercury, Body::Venus, Body::Mars, Body::Jupiter,
                      Body::Saturn, Body::Uranus, Body::Neptune}) {
        EXPECT_EQ(BodyByName(BodyName(body)), body) << BodyName(body);
    }
}

}  // namespace
}  // namespace velno::astro
