/*
 * Checks the tables of choices in Settings.h, whose entries are looked up by value, by number or
 * by word. ExpectWellFormed puts one table through the same checks, and the first test hands it
 * the tables one by one, so a new table is checked only once it is added there. The other tests
 * pin single lookups and the edges of the format ranges. The tests share no state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Settings.h"

namespace {

using namespace settings;

// What every table must hold for the menus and setups that read it: a default among its entries, and no two
// entries with the same value, text or setup word/number (a setup would read back another entry).
template <typename Choice>
void ExpectWellFormed(const TSetting<Choice>& setting) {
    SCOPED_TRACE(std::string(setting.key));
    EXPECT_FALSE(setting.key.empty());
    // Ends this call alone, not the test that made it, so the tables after a broken one are still
    // checked.
    ASSERT_GT(setting.Count(), 1);
    EXPECT_TRUE(setting.Has(setting.defaultIndex));
    std::set<std::string_view> texts;
    for (int i = 0; i < setting.Count(); ++i) {
        const Choice& choice = setting.choices[i];
        EXPECT_TRUE(texts.insert(choice.text).second) << "text \"" << choice.text << "\" twice";
        // The lookup gives one index per value, so of two entries that share a value at least one
        // fails here.
        EXPECT_EQ(IndexOfValue(setting, choice.value), i) << "entry " << i << "'s value twice";
        // The branch not chosen is never instantiated, so entries need only one of the two
        // members.
        if constexpr (requires { choice.number; })
            EXPECT_EQ(IndexOfNumber(setting, choice.number), i) << "number " << choice.number << " twice";
        else
            EXPECT_EQ(IndexOfWord(setting, choice.word), i) << "word \"" << choice.word << "\" twice";
    }
}

TEST(Settings, EveryTableHasItsDefaultAmongItsEntriesAndNoEntryTwice) {
    ExpectWellFormed(kSource);
    ExpectWellFormed(kTimeSpan);
    ExpectWellFormed(kVerticalRange);
    ExpectWellFormed(kTriggerType);
    ExpectWellFormed(kTriggerPositionMenu);
    ExpectWellFormed(kHysteresis);
    ExpectWellFormed(kTriggerMode);
    ExpectWellFormed(kHoldOff);
    ExpectWellFormed(kTriggerChannel);
    ExpectWellFormed(kSpectrumChannel);
    ExpectWellFormed(kFftSize);
    ExpectWellFormed(kWindowFunction);
    ExpectWellFormed(kAveraging);
    ExpectWellFormed(kDbPerDivision);
    ExpectWellFormed(kReferenceLevel);
}

TEST(Settings, EntriesAreFoundByValueNumberAndWordAndNothingElseIs) {
    EXPECT_EQ(IndexOfNumber(kTimeSpan, 100), 3);
    EXPECT_EQ(IndexOfNumber(kTimeSpan, 30), -1);
    EXPECT_EQ(IndexOfNumber(kVerticalRange, 128), 5);
    EXPECT_EQ(IndexOfValue(kVerticalRange, TVerticalRange{-128, 127}), 5);
    // Number and value differ for channels: number 2 and value 1 both lead to entry 1.
    EXPECT_EQ(IndexOfNumber(kTriggerChannel, 2), 1);
    EXPECT_EQ(IndexOfValue(kTriggerChannel, 1), 1);
    EXPECT_EQ(IndexOfWord(kSource, "triangle"), 3);
    EXPECT_EQ(IndexOfWord(kSource, "Triangle"), -1) << "words are matched exactly";
    EXPECT_EQ(IndexOfWord(kAveraging, "exponential"), 4);
    EXPECT_EQ(IndexOfWord(kAveraging, ""), -1);
    EXPECT_FALSE(kFftSize.Has(-1));
    EXPECT_FALSE(kFftSize.Has(kFftSize.Count()));
}

// The ranges a setup file and the command line take for a format, at their edges.
TEST(Settings, AFormatTakesRatesFrom1000HzToTheHighestAndOneOrTwoChannelsOf8Or16Bits) {
    EXPECT_FALSE(IsFormatRate(999));
    EXPECT_TRUE(IsFormatRate(1000));
    EXPECT_TRUE(IsFormatRate(192000));
    EXPECT_FALSE(IsFormatRate(192001));
    EXPECT_FALSE(IsFormatChannels(0));
    EXPECT_TRUE(IsFormatChannels(1));
    EXPECT_TRUE(IsFormatChannels(2));
    EXPECT_FALSE(IsFormatChannels(3));
    EXPECT_TRUE(IsFormatBits(8));
    EXPECT_TRUE(IsFormatBits(16));
    EXPECT_FALSE(IsFormatBits(24));
}

}  // namespace
