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
    const PeerWait externa(banco, {.whole = milliseconds(15000)});
    ASSERT_TRUE(CurrentPeerWait());
    EXPECT_EQ(CurrentPeerWait()->what, banco);
    EXPECT_EQ(CurrentPeerWait()->bound, PeerWaitBound{.whole = milliseconds(15000)});
    auto interna = std::make_unique<PeerWait>(sefaz, PeerWaitBound{.silence = milliseconds(60000)});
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
  auto primeira = std::make_unique<PeerWait>(a, PeerWaitBound{.whole = milliseconds(1)});
  auto segunda = std::make_unique<PeerWait>(b, PeerWaitBound{.whole = milliseconds(2)});
  primeira.reset();
  ASSERT_TRUE(CurrentPeerWait());
  EXPECT_EQ(CurrentPeerWait()->what, b);
  segunda.reset();
  EXPECT_FALSE(CurrentPeerWait());
}

// A caller handling what the peer said is not waiting on it: the wait is not told
// meanwhile (an outer one is), and once it waits again it is told as begun then.
TEST(PeerWait, ASuspendedWaitIsNotToldAndResumesAsANewOne) {
  const std::string banco = "o banco de dados", sefaz = "a SEFAZ";
  const PeerWait externa(sefaz, {.silence = milliseconds(20000)});
  PeerWait linhas(banco, {.busy = milliseconds(120000)});
  const auto comeco = CurrentPeerWait()->since;
  linhas.Suspend();
  EXPECT_EQ(CurrentPeerWait()->what, sefaz);
  const auto antes = std::chrono::steady_clock::now();
  linhas.Resume();
  ASSERT_EQ(CurrentPeerWait()->what, banco);
  EXPECT_GE(CurrentPeerWait()->since, antes);
  EXPECT_GE(CurrentPeerWait()->since, comeco);
}

// The line tells what ends the wait: the whole of it, a silence (with a floor on the
// rate, or a bound on the whole besides), another session's hold; seconds rounded up.
TEST(PeerWait, TheLineSaysWhatEndsTheWait) {
  struct Caso {
    PeerWaitBound limite;
    const char* texto;
  } casos[] = {
      {{.whole = milliseconds(15000)}, "Aguardando X (até 15 s)…"},
      {{.whole = milliseconds(1500)}, "Aguardando X (até 2 s)…"},
      {{.silence = milliseconds(315000)}, "Aguardando X (desiste após 315 s sem resposta)…"},
      {{.silence = milliseconds(120000), .min_bytes_per_second = 256},
       "Aguardando X (desiste após 120 s sem resposta ou abaixo de 256 bytes/s)…"},
      {{.whole = milliseconds(60000), .silence = milliseconds(20000)},
       "Aguardando X (desiste após 20 s sem resposta ou aos 60 s)…"},
      {{.busy = milliseconds(120000)}, "Aguardando X (desiste após 120 s ocupado por outra sessão)…"},
      {{}, "Aguardando X…"},
  };
  for (const auto& caso : casos)
    EXPECT_EQ(PeerWaitText({"X", caso.limite, std::chrono::steady_clock::now()}), caso.texto);
}

}  // namespace
}  // namespace base
