// SIGINT and SIGTERM ask the kit to quit: the next pump reports it, and no
// message box is shown after it until KitEnd forgets it.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "kit/win32.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> BoxTexts() {
  std::vector<std::string> texts;
  for (const KitHeadlessMessageBox& box : KitHeadlessMessageBoxes()) texts.push_back(box.text);
  return texts;
}

TEST(QuitSignal, ASignalEndsThePumpAndSilencesLaterBoxesUntilKitEnd) {
  for (int signalNumber : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signalNumber);
    HeadlessSession session;
    TempPlayerDir player;
    ASSERT_EQ(KitInit(), 0);
    EXPECT_EQ(KitPumpMessages(), 0);
    MessageBoxA(KitGetMainWindow(), "before", "エラー", MB_OK);
    ASSERT_EQ(std::raise(signalNumber), 0);
    EXPECT_NE(KitPumpMessages(), 0);
    EXPECT_NE(KitPumpMessages(), 0);   // and stays so
    EXPECT_EQ(KitPresentFrame(), 0);   // quitting is not a failure to report
    MessageBoxA(KitGetMainWindow(), "after", "エラー", MB_OK);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"before"});

    // A kit started afresh has not been asked to quit.
    KitEnd();
    ASSERT_EQ(KitInit(), 0);
    EXPECT_EQ(KitPumpMessages(), 0);
    MessageBoxA(KitGetMainWindow(), "again", "エラー", MB_OK);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"before", "again"}));
  }
}

}  // namespace
