#include "base/peer_wait.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace base {
namespace {

using std::chrono::milliseconds;

TEST(PeerWait, TheNewestWaitInProgressIsToldAndEndsWithItsObject) {
  EXPECT_FALSE(CurrentPeerWait());
  const std::string banco = "o banco de dados \"VELMORA_VORNE\"";
  const std::string sefaz = "a SEFAZ";
  {
    const PeerWait externa(banco, milliseconds(15000));
    ASSERT_TRUE(CurrentPeerWait());
    EXPECT_EQ(CurrentPeerWait()->what, banco);
    EXPECT_EQ(CurrentPeerWait()->bound, milliseconds(15000));
    auto interna = std::make_unique<PeerWait>(sefaz, milliseconds(60000));
    EXPECT_EQ(CurrentPeerWait()->what, sefaz);
    // Another thread reads what this one waits on, as a window does while its task runs.
    std::string vista;
    std::thread([&] { vista = CurrentPeerWait()->what; }).join();
    EXPECT_EQ(vista, sefaz);
    interna.reset();
    EXPECT_EQ(CurrentPeerWait()->what, banco);
  }
  EXPECT_FALSE(CurrentPeerWait());
}

TEST(PeerWait, WaitsThatEndOutOfOrderLeaveTheOthersTold) {
  const std::string a = "a", b = "b";
  auto primeira = std::make_unique<PeerWait>(a, milliseconds(1));
  auto segunda = std::make_unique<PeerWait>(b, milliseconds(2));
  primeira.reset();
  ASSERT_TRUE(CurrentPeerWait());
  EXPECT_EQ(CurrentPeerWait()->what, b);
  segunda.reset();
  EXPECT_FALSE(CurrentPeerWait());
}

}  // namespace
}  // namespace base
