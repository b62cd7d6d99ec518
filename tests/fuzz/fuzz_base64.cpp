// fuzz-seeds: tests/fuzz/seeds/base64/*
// Base64 decoding of outside text (certificates, signatures, files from the cloud):
// every decoder copes with any text, and whatever is encoded decodes back.
#include "base/base64.h"
#include "base/text.h"
#include "fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::Text(data, size);
  std::string out;
  const bool ok = base::TryDecodeBase64(text, out);
  std::string strict;
  const bool raised = !fuzz::Quietly([&] { strict = base::DecodeBase64(text); });
  FUZZ_CHECK(ok == !raised);
  if (ok) FUZZ_CHECK(strict == out);
  std::string dropped;
  FUZZ_CHECK(base::TryDecodeBase64DroppingLineBreaks(text, dropped) == ok);
  if (ok) FUZZ_CHECK(dropped == base::RemoveLineBreaks(out));
  (void)base::DecodeBase64Lenient(text);

  FUZZ_CHECK(base::DecodeBase64(base::EncodeBase64(text)) == text);
  FUZZ_CHECK(base::DecodeBase64(base::EncodeBase64Lines(text)) == text);
  return 0;
}
