// Fuzz target: any byte sequence handed to the KXN-BIN and RQV readers, and
// whatever reads successfully handed out, rewritten and read again.
#include "XeLO_td_KXN_bin.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzScratch.h"

namespace
{

// Calls the getters, the series builders and the summary on whatever state a read has left, and
// drives them with arbitrary input bytes. One object goes through both readers and then the
// detecting read, and is exercised after failures too. Data that reads well is copied out, handed
// back, written and read by a second object. Histogram numbers run from -1 to n, so both sides of
// the range are tried; refused arrays are null, which delete[] accepts.
void Exercise(XeLO_td_KXN_bin& k)
{
  const int n = k.get_numberHisto_int();
  for (int h = -1; h <= n; ++h) {
    delete[] k.get_histo_array_int(h);
    delete[] k.get_histo_array(h, 1);
    delete[] k.get_histo_fromt0_array(h, 3, 0);
    delete[] k.get_histo_goodBins_array(h, 2);
    delete[] k.get_histo_fromt0_minus_bckgrd_array(h, 0, 9, 2, 1);
    delete[] k.get_histo_goodBins_minus_bckgrd_array(h, 0, 9, 1);
    k.get_histo_vector_no0(h, 4);
    k.get_histo_int(h, k.get_histoLength_bin() - 1);
    k.get_nameHisto(h);
    k.get_t0_double(h);
  }
  // With a single histogram the pair is histogram 0 with itself.
  if (n > 0) {
    delete[] k.get_asymmetry_array(0, n - 1, 1.1, 1, 0, 9, 0, 9, 0, 0.0);
    delete[] k.get_error_asymmetry_array(0, n - 1, 1.0, 2, 0, 9, 0, 9, 3);
    delete[] k.get_asymmetry_goodBins_array(0, n - 1, 1.0, 1, 0, 9, 0, 9);
    delete[] k.get_error_asymmetry_goodBins_array(0, n - 1, 0.9, 3, 0, 9, 0, 9);
  }
  k.get_min_t0_int();
  k.get_max_lastGood_int();
  k.get_min_lastGood_int();
  k.get_scalers_vector();
  k.get_scalersNames_vector();
  k.get_temperatures_vector();
  k.get_eventsHisto_vector();
  k.Show();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz::Quiet();
  // Static, so the paths are worked out once and reused by later inputs in the same process.
  static const std::string input = fuzz::ScratchDir() + "/in.dat";
  static const std::string output = fuzz::ScratchDir() + "/out.bin";
  fuzz::WriteBytes(input, data, size);

  XeLO_td_KXN_bin k;
  k.readbin(input.c_str());
  Exercise(k);
  k.readrqv(input.c_str());
  Exercise(k);
  if (k.read(input.c_str()) == 0) {
    Exercise(k);
    std::vector<std::vector<int>> histos;
    for (int h = 0; h < k.get_numberHisto_int(); ++h) {
      int* a = k.get_histo_array_int(h);
      // Relies on a successful read giving an array of the full histogram length for each number
      // below n.
      histos.emplace_back(a, a + k.get_histoLength_bin());
      delete[] a;
    }
    if (k.put_histo_array_int(histos, 0) == 0 && k.write(output.c_str()) == 0) {
      XeLO_td_KXN_bin back;
      // The result is ignored: the getters must cope with either outcome.
      back.read(output.c_str());
      Exercise(back);
    }
  }
  std::remove(input.c_str());
  std::remove(output.c_str());
  return 0;
}
