// The objective (PRunListCollection::Evaluate: the serial step of every
// run model, then the blocks of all models in one parallel region) for
// every fit type, beside a plain loop of the same work: the single-histogram
// chi-square with one exp and one cos per bin, as the model evaluates it
// (its lifetime factors are kept between calls), scalar (libm) and
// vectorised (AVX2 with glibc's vector maths), built here with the flags
// the benchmark reports.
//
// Arguments of each benchmark: threads, then the number of cores the
// benchmark keeps busy with spinning threads of its own while it measures
// (0, 2 or 3). Figures: ns per bin ("ns_per_bin" counter); compare within
// one run, the machine is shared.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#ifdef _OPENMP
#include <omp.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
// Vector ABI names of glibc's libmvec: AVX2, unmasked, four doubles in and four out. They are
// declared by hand because they are called directly here, not through the compiler's vectoriser.
extern "C" __m256d _ZGVdN4v_exp(__m256d);
extern "C" __m256d _ZGVdN4v_cos(__m256d);
#endif

#include "PRunBase.h"
#include "PRunDataHandler.h"
#include "PRunListCollection.h"
#include "PTheoryVecMath.h"
#include "PThreadPolicy.h"
#include "PYflHandler.h"

namespace
{

// Bin width in ns; the fit works in microseconds, hence the division by 1000 in Histo. kTau is in
// microseconds and kT0 is a bin number.
constexpr double kResNs = 0.1953125;
constexpr double kTau = 2.1969811;
constexpr double kT0 = 200.0;
constexpr double kPi = 3.14159265358979323846;

// Puts generated runs straight into the handler's run list, so the models get their data without
// any run file.
class BenchDataHandler : public PRunDataHandler
{
public:
  void Add(const PRawRunData& run) { fRunDataList.push_back(run); }
};

// Poisson counts of a positron histogram: bkg + n0 exp(-t/tau)(1 + a(t)).
PDoubleVector Histo(size_t bins, double n0, double bkg, double asym, double freq, double phaseDeg, std::mt19937& gen)
{
  const double res = kResNs / 1000.0;
  PDoubleVector counts(bins);
  for (size_t i = 0; i < bins; ++i) {
    const double t = (static_cast<double>(i) - kT0) * res;
    const double l =
        t < 0 ? bkg
              : bkg + n0 * std::exp(-t / kTau) *
                          (1.0 + asym * std::exp(-0.3 * t) * std::cos(2 * kPi * freq * t + phaseDeg * kPi / 180));
    // The generator is shared by reference, so each histogram continues the random sequence;
    // changing the order of the calls changes the data.
    counts[i] = static_cast<double>(std::poisson_distribution<long>(l)(gen));
  }
  return counts;
}

// One fit description with its runs and the collection of its models.
struct DataSet {
  std::string path;
  PStartupOptions opt; // estimate nothing
  std::unique_ptr<PYflHandler> yfl;
  BenchDataHandler dh;
  // Built with pointers to yfl and dh. Members are destroyed in reverse order, so the collection
  // goes before both; keep it declared after them.
  std::unique_ptr<PRunListCollection> coll;
  PDoubleVector par;
  size_t points = 0;

  // Builds a complete fit in memory: writes the description as text, has it parsed, generates
  // matching data, then adds one model per run. The handler must hold all runs before the
  // collection is made from it.
  DataSet(int fitType, int runs, size_t bins)
  {
    std::ostringstream y;
    y << "benchmark\nFITPARAMETER\n";
    y << "        1 asym    0.2    0.01  none\n";
    y << "        2 rate    0.3    0.01  none\n";
    y << "        3 phase   15     1     none\n";
    // The RRF types are fitted in the rotating frame: data at 13.55 MHz with a 12.55 MHz reference
    // leave 1.0 MHz.
    y << "        4 freq    " << (fitType == 1 || fitType == 3 ? 1.0 : 13.55) << "  0.01  none\n";
    y << "        5 alpha   1.0    0.01  none\n";
    // Each run has two parameters of its own after the five common ones: run r uses numbers 6 + 2r
    // and 7 + 2r, so run 3 has 12 and 13. The RUN blocks below and Plain rely on this numbering.
    for (int r = 0; r < runs; ++r) {
      y << "        " << 6 + 2 * r << " N0_" << r << "  " << 400 + r << "  1  none\n";
      y << "        " << 7 + 2 * r << " bkg_" << r << "  " << 3.0 + 0.1 * r << "  0.1  none\n";
    }
    y << "\nTHEORY\n";
    if (fitType == 4)
      y << "muMinusExpTF map1 8 1 2 3 4\n"; // N0 tau A lambda phase nu
    else if (fitType == 8)
      y << "asymmetry 1\nsimplExpo 2\n";
    else
      y << "asymmetry 1\nsimplExpo 2\nTFieldCos 3 4\n";
    // With 65536 bins the data reach (65536 - 200) * 0.1953125 ns = 12.76 us, just beyond the 12.7
    // us fit end. Type 8 takes its range from the x column, which runs from 0 to below 1000.
    y << "\nGLOBAL\nfittype " << fitType << "\nfit 0.0 " << (fitType == 8 ? 1000.0 : 12.7) << "\npacking 1\n";
    if (fitType == 1 || fitType == 3)
      y << "rrf_freq 12.55 MHz\nrrf_packing 1\n";
    for (int r = 0; r < runs; ++r) {
      y << "\nRUN run" << r << " MUE4 PSI " << (fitType == 8 ? "dat" : "mdu") << "\n";
      if (fitType == 0)
        y << "norm " << 6 + 2 * r << "\nbackgr.fit " << 7 + 2 * r << "\nforward 1\nt0 200.0\ndata 210 " << bins << "\n";
      if (fitType == 1)
        y << "forward 1\nt0 200.0\ndata 210 " << bins << "\nbackground 10 150\n";
      if (fitType == 2 || fitType == 3)
        y << "forward 1\nbackward 2\nalpha 5\nt0 200 200\ndata 210 " << bins << " 210 " << bins
          << "\nbackground 10 150 10 150\n";
      if (fitType == 4)
        y << "map " << 6 + 2 * r << " 0 0 0 0 0 0 0 0 0\nforward 1\nt0 200.0\ndata 210 " << bins << "\n";
      // Two forward and two backward histograms; the data loop below makes four for this type and
      // gives odd numbers asymmetry +0.2 and even ones -0.2.
      if (fitType == 5)
        y << "forward 1 3\nbackward 2 4\nalpha 5\nt0 200 200 200 200\ndata 210 " << bins << " 210 " << bins
          << "\nbackground 10 150 10 150\n";
      if (fitType == 8)
        y << "xy-data 1 2\n";
    }
    y << "\nCOMMANDS\nMIGRAD\n";
    path = std::filesystem::temp_directory_path() /
           ("runmodels_bench_" + std::to_string(::getpid()) + "_" + std::to_string(fitType) + ".yfl");
    std::ofstream(path) << y.str();
    yfl = std::make_unique<PYflHandler>(path.c_str(), &opt);
    // A null buffer silences the parser's output. Setting the old buffer again also clears the
    // stream's error state, and it has to happen before the check below or its message would be
    // lost.
    std::streambuf* out = std::cout.rdbuf(nullptr);
    std::streambuf* errb = std::cerr.rdbuf(nullptr);
    const int read = yfl->ReadYflFile();
    std::cout.rdbuf(out);
    std::cerr.rdbuf(errb);
    if (read != PYFL_SUCCESS) {
      std::cerr << "benchmark fit description of fit type " << fitType << " not read (" << read << ")" << std::endl;
      std::exit(1);
    }

    // A fixed seed per fit type gives the same data in every run of the program, whichever sets
    // were built before.
    std::mt19937 gen(42 + fitType);
    for (int r = 0; r < runs; ++r) {
      PRawRunData raw;
      raw.SetRunName("run" + std::to_string(r));
      raw.SetTimeResolution(kResNs);
      if (fitType == 8) {
        // The error of 0.05 equals the width of the noise added to v, so each point contributes
        // about one to chi-square at the true parameters.
        PDoubleVector x(bins), v(bins), e(bins, 0.05);
        for (size_t i = 0; i < bins; ++i) {
          x[i] = 1000.0 * static_cast<double>(i) / static_cast<double>(bins);
          v[i] = 0.2 * std::exp(-0.3 * x[i]) + 0.05 * std::normal_distribution<double>()(gen);
        }
        PNonXeloRawRunData* cols = raw.GetDataNonXelo();
        // Tags and columns go in the same order, x then y, each column followed by its errors;
        // "xy-data 1 2" in the description picks them by position.
        for (const char* tag : {"x", "y"})
          cols->AppendDataTag(tag);
        cols->AppendData(x);
        cols->AppendErrData(PDoubleVector(bins, 0.0));
        cols->AppendData(v);
        cols->AppendErrData(e);
      } else {
        const double freq = (fitType == 1 || fitType == 3) ? 13.55 : 13.55;
        for (int h = 1; h <= (fitType == 5 ? 4 : 2); ++h) {
          PRawRunDataSet set;
          set.SetHistoNo(h);
          set.SetTimeZeroBin(kT0);
          set.SetData(Histo(bins, 80.0, 0.6, (h % 2 ? 0.2 : -0.2), freq, 15.0, gen));
          raw.SetDataSet(set);
        }
      }
      dh.Add(raw);
    }
    // The starting values, in the order of the parameter block and counted from zero: parameter 6
    // is par[5]. The benchmarks evaluate at this one point.
    for (const auto& p : *yfl->GetYflParamList())
      par.push_back(p.fValue);
    std::streambuf* out2 = std::cout.rdbuf(nullptr);
    std::streambuf* err2 = std::cerr.rdbuf(nullptr);
    coll = std::make_unique<PRunListCollection>(yfl.get(), &dh);
    bool ok = true;
    // Add stands left of the && so that it is called for every run, even after one has failed.
    for (int r = 0; r < runs; ++r)
      ok = coll->Add(r, kFit) && ok;
    std::cout.rdbuf(out2);
    std::cerr.rdbuf(err2);
    if (!ok) {
      std::cerr << "benchmark run models of fit type " << fitType << " not valid" << std::endl;
      std::exit(1);
    }
    points = coll->GetTotalNoOfBinsFitted();
    // every call the full sum: the kept run values would answer repeated calls
    coll->SetRunCache(false);
  }
  ~DataSet() { std::filesystem::remove(path); }
};

// Builds a set on first request and keeps it until the program ends, so all thread and load
// settings of a fit type share the same data. Callers fetch it before their timed loop, which
// keeps the set-up out of the figures.
DataSet& Data(int fitType)
{
  // 16 histograms of 65536 bins for the main types, smaller sets elsewhere
  static std::map<int, std::unique_ptr<DataSet>> sets;
  // A type not yet seen gets an empty pointer here, which the test below takes as "build it". Type
  // 0 comes to 16 * 65536 = 1048576 bins.
  auto& d = sets[fitType];
  if (!d) {
    switch (fitType) {
    case 0:
      d = std::make_unique<DataSet>(0, 16, 65536);
      break;
    case 2:
    case 3:
      d = std::make_unique<DataSet>(fitType, 8, 65536);
      break;
    default:
      d = std::make_unique<DataSet>(fitType, 4, 32768);
      break;
    }
  }
  return *d;
}

// Cores kept busy while a benchmark measures.
class BusyCores
{
public:
  explicit BusyCores(int n)
  {
    for (int i = 0; i < n; ++i)
      fThreads.emplace_back([this] {
        // volatile forces every load and store, so the compiler cannot drop a loop whose result is
        // unused.
        volatile double x = 1.0;
        // Relaxed order is enough, as the flag guards no other data.
        while (!fStop.load(std::memory_order_relaxed))
          x = x * 1.0000001 + 1e-9;
      });
  }
  ~BusyCores()
  {
    // The flag must be set before joining; otherwise the spinning threads would not end and join
    // would wait forever.
    fStop = true;
    for (auto& t : fThreads)
      t.join();
  }

private:
  std::atomic<bool> fStop{false};
  std::vector<std::thread> fThreads;
};

// The rate multiplies the value by the iterations and divides by the time; the inversion then
// gives time per bin. 1048576 points at 2.097152 ms per iteration show as 2 ns.
void Report(benchmark::State& state, size_t points)
{
  // (time per iteration) / points, in ns
  state.counters["ns_per_bin"] = benchmark::Counter(
      static_cast<double>(points) / 1e9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Objective(benchmark::State& state, int fitType)
{
  // The collection is shared between settings, so the thread policy has to be set again for each
  // one.
  DataSet& d = Data(fitType);
  // the fitting program's dynamic policy with the threads asked for
  d.coll->SetThreadPolicy(std::make_shared<const PThreadPolicy>(static_cast<int>(state.range(0)), true));
  // Load threads start before the first timed iteration and are joined when the function returns.
  BusyCores busy(static_cast<int>(state.range(1)));
  double chisq = 0.0;
  for (auto _ : state) {
    // The parameters stay the same from call to call; this measures full work because the DataSet
    // constructor switched the run cache off.
    chisq = d.coll->Evaluate(d.par, true);
    benchmark::DoNotOptimize(chisq);
  }
  Report(state, d.points);
}

// The plain loops read the single-histogram data set's fit points.
struct Plain {
  // Borrowed pointers into the vectors of the models in Data(0); they hold as long as that
  // collection lives and its vectors are not resized.
  std::vector<const double*> val, err;
  std::vector<PDoubleVector> life;
  std::vector<double> T, dT, N0, B;
  std::vector<int> n;
  size_t points = 0;
  Plain()
  {
    DataSet& d = Data(0);
    // 16 is the number of runs Data() gives type 0; the loop in BM_PlainLoop uses the same number.
    for (unsigned int k = 0; k < 16; ++k) {
      PRunData* data = d.coll->GetSingleHisto(k);
      const int s = 0, e = static_cast<int>(data->GetValue()->size());
      val.push_back(data->GetValue()->data() + s);
      err.push_back(data->GetError()->data() + s);
      T.push_back(data->GetDataTimeStart());
      dT.push_back(data->GetDataTimeStep());
      PDoubleVector l(static_cast<size_t>(e));
      // The lifetime factors are worked out once here, leaving one exp and one cos per bin for the
      // timed loops.
      for (int i = 0; i < e; ++i)
        l[static_cast<size_t>(i)] = std::exp(-(T.back() + i * dT.back()) / kTau);
      life.push_back(l);
      // Zero-based places of the run's own parameters: k = 1 reads par[7] = 401 and par[8] = 3.1,
      // which the description numbers 8 and 9.
      N0.push_back(d.par[5 + 2 * k]);
      B.push_back(d.par[6 + 2 * k]);
      n.push_back(e);
      points += static_cast<size_t>(e);
    }
  }
};

Plain& PlainData()
{
  static Plain p;
  return p;
}

// Chi-square of one histogram. Threads take equal contiguous stretches of bins, and the reduction
// adds up their partial sums.
double PlainScalarRun(const Plain& p, size_t r, double asym, double rate, double w, double phi, int threads)
{
  const double* val = p.val[r];
  const double* err = p.err[r];
  const double* life = p.life[r].data();
  const double T = p.T[r], dT = p.dT[r], N0 = p.N0[r], B = p.B[r];
  double chisq = 0.0;
#pragma omp parallel for reduction(+ : chisq) num_threads(threads) schedule(static)
  for (int i = 0; i < p.n[r]; ++i) {
    const double t = T + i * dT;
    const double theta = B + N0 * life[i] * (1.0 + asym * std::exp(-rate * t) * std::cos(w * t + phi));
    const double diff = val[i] - theta;
    chisq += diff * diff / (err[i] * err[i]);
  }
  return chisq;
}

#if defined(__x86_64__)
// The attribute compiles this one function for AVX2 and FMA whatever flags the rest of the file
// has; the processor must support both.
__attribute__((target("avx2,fma"))) double PlainVectorRun(const Plain& p, size_t r, double asym, double rate, double w,
                                                          double phi, int threads)
{
  const double* val = p.val[r];
  const double* err = p.err[r];
  const double* life = p.life[r].data();
  const double T = p.T[r], dT = p.dT[r], N0 = p.N0[r], B = p.B[r];
  // Works on whole groups of four bins: n = 10 gives two groups, bins 0 to 7.
  const int groups = p.n[r] / 4;
  double chisq = 0.0;
#pragma omp parallel num_threads(threads) reduction(+ : chisq)
  {
    // Declared inside the parallel region, so each thread sums into its own register.
    __m256d acc = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0), vB = _mm256_set1_pd(B), vN0 = _mm256_set1_pd(N0),
                  vA = _mm256_set1_pd(asym), vR = _mm256_set1_pd(-rate), vW = _mm256_set1_pd(w),
                  vPhi = _mm256_set1_pd(phi);
#pragma omp for schedule(static)
    for (int g = 0; g < groups; ++g) {
      const int i = 4 * g;
      // Times come from the bin index, not from repeated addition, so rounding errors do not build
      // up. setr puts bin i in the lowest lane, matching the loads below.
      const __m256d t = _mm256_setr_pd(T + i * dT, T + (i + 1) * dT, T + (i + 2) * dT, T + (i + 3) * dT);
      const __m256d e = _ZGVdN4v_exp(_mm256_mul_pd(vR, t));
      const __m256d c = _ZGVdN4v_cos(_mm256_fmadd_pd(vW, t, vPhi));
      const __m256d a = _mm256_fmadd_pd(_mm256_mul_pd(vA, e), c, one);
      // Unaligned loads, since a vector of doubles does not promise 32-byte alignment.
      const __m256d theta = _mm256_fmadd_pd(_mm256_mul_pd(vN0, _mm256_loadu_pd(life + i)), a, vB);
      const __m256d d = _mm256_sub_pd(_mm256_loadu_pd(val + i), theta);
      const __m256d s = _mm256_loadu_pd(err + i);
      acc = _mm256_add_pd(acc, _mm256_div_pd(_mm256_mul_pd(d, d), _mm256_mul_pd(s, s)));
    }
    double lanes[4];
    _mm256_storeu_pd(lanes, acc);
    // Each thread folds its four lanes into its private chisq; the reduction joins these at the
    // end of the region, so this must stay inside it.
    chisq += lanes[0] + lanes[1] + lanes[2] + lanes[3];
  }
  return chisq;
}
#endif

// kVector picks the AVX2 loop on x86-64; on other processors both versions run the scalar one.
template <bool kVector> void BM_PlainLoop(benchmark::State& state)
{
  Plain& p = PlainData();
  DataSet& d = Data(0);
  const int threads = static_cast<int>(state.range(0));
  BusyCores busy(static_cast<int>(state.range(1)));
  // Phase from degrees to radians and frequency from MHz to radians per microsecond: 13.55 MHz
  // becomes about 85.14.
  const double asym = d.par[0], rate = d.par[1], phi = d.par[2] * kPi / 180.0, w = 2.0 * kPi * d.par[3];
#ifdef _OPENMP
  omp_set_dynamic(0); // the threads asked for, whatever the load
#endif
  for (auto _ : state) {
    double total = 0.0;
    // One parallel region per histogram, so the threads meet 16 times in each iteration.
    for (size_t r = 0; r < 16; ++r) {
#if defined(__x86_64__)
      total += kVector ? PlainVectorRun(p, r, asym, rate, w, phi, threads)
                       : PlainScalarRun(p, r, asym, rate, w, phi, threads);
#else
      total += PlainScalarRun(p, r, asym, rate, w, phi, threads);
#endif
    }
    benchmark::DoNotOptimize(total);
  }
  Report(state, p.points);
}

int AllThreads()
{
#ifdef _OPENMP
  return omp_get_num_procs();
#else
  return 1;
#endif
}

// 1, 2, 4, 8 and all threads without load; 8 and all threads with 2 and 3
// busy cores.
void Threads(benchmark::internal::Benchmark* b)
{
  const int all = AllThreads();
  for (int n : {1, 2, 4, 8})
    if (n <= all)
      b->Args({n, 0});
  // Above 8 only, since the loop before has already covered smaller machines' power-of-two counts.
  // 12 processors give 1, 2, 4, 8 and 12 without load, then 8 and 12 with each load.
  if (all > 8)
    b->Args({all, 0});
  for (int load : {2, 3}) {
    b->Args({std::min(8, all), load});
    if (all > 8)
      b->Args({all, load});
  }
}

// The other fit types on 1 and all threads.
void OneAndAll(benchmark::internal::Benchmark* b)
{
  b->Args({1, 0});
  // Avoids registering the one-thread case twice on a single processor.
  if (AllThreads() > 1)
    b->Args({AllThreads(), 0});
}

// Smallest value over the repetitions, the one least disturbed by other work on a shared machine.
double Min(const std::vector<double>& v)
{
  return *std::min_element(v.begin(), v.end());
}

void Register()
{
  struct Type {
    const char* name;
    int fitType;
    bool main;
  };
  const Type types[] = {{"SingleHisto", 0, true},     {"Asymmetry", 2, true}, {"AsymmetryRRF", 3, true},
                        {"SingleHistoRRF", 1, false}, {"MuMinus", 4, false},  {"AsymmetryBNMR", 5, false},
                        {"NonXelo", 8, false}};
  for (const Type& t : types) {
    auto* b = benchmark::RegisterBenchmark((std::string("BM_Objective/") + t.name).c_str(), BM_Objective, t.fitType);
    // Wall time is needed: the main thread's CPU time would leave out the work of the other
    // threads.
    b->Apply(t.main ? Threads : OneAndAll)->UseRealTime()->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Min);
  }
  benchmark::RegisterBenchmark("BM_PlainLoop/scalar", BM_PlainLoop<false>)
      ->Apply(Threads)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond)
      ->ComputeStatistics("min", Min);
  benchmark::RegisterBenchmark("BM_PlainLoop/vector", BM_PlainLoop<true>)
      ->Apply(Threads)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond)
      ->ComputeStatistics("min", Min);
}

} // namespace

int main(int argc, char** argv)
{
  benchmark::AddCustomContext("build", XELO_BENCH_BUILD);
  benchmark::AddCustomContext("vector maths", vecmath::Implementation());
  PThreadPolicy(0, true).ApplyToOpenMP();
  // Registration must come before the run. It builds no data, so fit types excluded by a filter
  // cost no set-up.
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
