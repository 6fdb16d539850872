// The comparisons after Friedman's test against R.
//
// Each fixture is a table (groups in rows, blocks in columns) with what R
// 4.2.2 computes for its pairs (combn order; against a control, the control
// with each other group in input order): the statistic of the mean-rank
// tests (q = z), Nemenyi's ptukey(q sqrt 2, k, Inf, lower.tail = FALSE), the
// Dunn-type z's 2 pnorm(-z) with Bonferroni and Holm, wilcox.test(paired =
// TRUE)'s V and p with Holm, and the sign test's S and binom.test's p with
// Holm (kNA where R gives NA or NaN: p.adjust leaves those out). The
// script:
//
//   f <- function(x) ifelse(is.na(x), "kNA", sprintf("%.17g", x))
//   v <- function(x) paste0("{", paste(f(x), collapse = ", "), "}")
//   post <- function(name, Y, control = NA) {
//     k <- nrow(Y); b <- ncol(Y)
//     r <- apply(Y, 2, rank); R <- rowSums(r); se <- sqrt(k * (k + 1) / (6 * b))
//     pr <- if (is.na(control)) combn(k, 2) else rbind(control, setdiff(1:k, control))
//     q <- apply(pr, 2, function(ij) abs(R[ij[1]] - R[ij[2]]) / b / se)
//     nem <- ptukey(q * sqrt(2), k, Inf, lower.tail = FALSE)
//     dunn <- 2 * pnorm(-q)
//     w <- apply(pr, 2, function(ij) suppressWarnings(wilcox.test(Y[ij[1], ], Y[ij[2], ], paired =
//     TRUE))) wV <- sapply(w, function(x) unname(x$statistic)); wp <- sapply(w, function(x)
//     x$p.value) S <- apply(pr, 2, function(ij) sum(Y[ij[1], ] > Y[ij[2], ])) sg <- apply(pr, 2,
//     function(ij) { x <- Y[ij[1], ]; y <- Y[ij[2], ]; n <- sum(x != y)
//       if (n == 0) NA else binom.test(sum(x > y), n)$p.value })
//     cat(sprintf("    {\"%s\", %s,\n", name, if (is.na(control)) "std::nullopt" else control - 1))
//     cat(sprintf("     %s,\n", v(q)), sprintf("     %s,\n", v(nem)), sprintf("     %s,\n",
//     v(dunn))) cat(sprintf("     %s,\n", v(p.adjust(dunn, "bonferroni"))), sprintf("     %s,\n",
//     v(p.adjust(dunn, "holm")))) cat(sprintf("     %s,\n", v(wV)), sprintf("     %s,\n", v(wp)),
//     sprintf("     %s,\n", v(p.adjust(wp, "holm")))) cat(sprintf("     %s,\n", v(S)), sprintf("
//     %s,\n", v(sg)), sprintf("     %s},\n", v(p.adjust(sg, "holm"))))
//   }
//   RT <-
//   t(matrix(c(5.40, 5.50, 5.55, 5.85, 5.70, 5.75, 5.20, 5.60, 5.50, 5.55, 5.50, 5.40, 5.90, 5.85, 5.70,
//     5.45, 5.55, 5.60, 5.40, 5.40, 5.35, 5.45, 5.50, 5.35, 5.25, 5.15, 5.00, 5.85, 5.80, 5.70, 5.25,
//     5.20, 5.10,
//     5.65, 5.55, 5.45, 5.60, 5.35, 5.45, 5.05, 5.00, 4.95, 5.50, 5.50, 5.40, 5.45, 5.55, 5.50, 5.55,
//     5.55, 5.35,
//     5.45, 5.50, 5.55, 5.50, 5.45, 5.25, 5.65, 5.60, 5.40, 5.70, 5.65, 5.55, 6.30, 6.30, 6.25),
//     nrow = 22, byrow = TRUE))
//   post("RoundingTimes (Hollander and Wolfe 1973)", RT)
//   set.seed(12); F2 <- matrix(round(rnorm(5*12, mean = rep(c(0, 0.4, 1, 1.6, 2.2), 12)), 1), nrow
//   = 5) post("five groups, twelve blocks, strong effect", F2) post("the same against group 1", F2,
//   control = 1) set.seed(13); F3 <- matrix(round(runif(7*3), 2), nrow = 7) post("seven groups,
//   three blocks", F3) set.seed(21); F4 <- matrix(round(rnorm(4*60, mean = rep(c(0, 0.2, 0.5, 0.6),
//   60)), 4), nrow = 4) post("four groups, sixty blocks", F4) set.seed(11); F5 <-
//   matrix(sample(1:4, 6*8, replace = TRUE), nrow = 6) post("six groups, eight blocks, many ties",
//   F5) post("the same against group 4", F5, control = 4) cat("F4\n"); dat <- function(Y, fmt) {
//   for (i in 1:nrow(Y)) cat(paste0("      {", paste0("\"", sprintf(fmt, Y[i,]), "\"", collapse=",
//   "), "},\n")) }; dat(F4, "%.4f") dat <- function(Y, fmt) { for (i in 1:nrow(Y)) cat(paste0(" {",
//   paste0("\"", sprintf(fmt, Y[i,]), "\"", collapse=", "), "},\n")) } cat("RT\n"); dat(RT,
//   "%.2f"); cat("F2\n"); dat(F2, "%.1f"); cat("F3\n"); dat(F3, "%.2f"); cat("F5\n"); dat(F5, "%d")
//   F6 <- rbind(c(1, 2, 3, 4, 5), c(1, 2, 3, 4, 5), c(3, 1, 5, 2, 6), c(2, 3, 4, 6, 7))
//   cat("F6res\n"); post("two groups alike in every block", F6)
//   cat("F6\n"); dat(F6, "%g")
//
//
// The exact rank-sum difference is held against a direct enumeration of
// every ranking of every block; Conover against AnalysisDetails, whose
// numbers are checked against R in details_test.cpp.

#include "analysis/posthoc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analysis/letters.h"
#include "analysis/model.h"
#include "analysis/posthoctexts.h"
#include "core/error.h"

namespace rankora {
namespace {

constexpr double kNA = std::numeric_limits<double>::quiet_NaN();

using Table = std::vector<std::vector<std::string>>;

struct FromR {
    std::string name;
    const Table& data;
    std::optional<std::int32_t> control;
    std::vector<double> q, nemenyi, dunn, dunnBonferroni, dunnHolm;
    std::vector<double> wilcoxonV, wilcoxonP, wilcoxonHolm;
    std::vector<double> signS, signP, signHolm;
};

const Table kRT = {
    {"5.40", "5.85", "5.20", "5.55", "5.90", "5.45", "5.40", "5.45", "5.25", "5.85", "5.25",
     "5.65", "5.60", "5.05", "5.50", "5.45", "5.55", "5.45", "5.50", "5.65", "5.70", "6.30"},
    {"5.50", "5.70", "5.60", "5.50", "5.85", "5.55", "5.40", "5.50", "5.15", "5.80", "5.20",
     "5.55", "5.35", "5.00", "5.50", "5.55", "5.55", "5.50", "5.45", "5.60", "5.65", "6.30"},
    {"5.55", "5.75", "5.50", "5.40", "5.70", "5.60", "5.35", "5.35", "5.00", "5.70", "5.10",
     "5.45", "5.45", "4.95", "5.40", "5.50", "5.35", "5.55", "5.25", "5.40", "5.55", "6.25"},
};
const Table kF2 = {
    {"-1.5", "-0.3", "-0.8", "-0.7", "0.2", "-0.3", "0.7", "-0.5", "0.1", "0.4", "-0.0", "0.7"},
    {"2.0", "0.1", "-0.9", "1.6", "2.4", "0.2", "2.5", "0.7", "-0.8", "-0.6", "0.3", "0.9"},
    {"0.0", "0.4", "0.2", "1.3", "2.0", "1.1", "0.5", "0.5", "1.6", "1.2", "1.5", "-0.3"},
    {"0.7", "1.5", "1.6", "2.1", "1.3", "1.7", "0.5", "2.4", "0.0", "2.3", "3.6", "1.3"},
    {"0.2", "2.6", "2.0", "1.9", "1.2", "2.6", "1.8", "1.2", "1.9", "1.7", "1.1", "2.5"},
};
const Table kF3 = {
    {"0.71", "0.76", "0.59"}, {"0.25", "0.87", "0.36"}, {"0.39", "0.04", "0.36"},
    {"0.09", "0.66", "0.59"}, {"0.96", "0.88", "0.87"}, {"0.01", "0.89", "0.68"},
    {"0.57", "0.57", "0.14"},
};
const Table kF4 = {
    {"0.7930",  "2.1974",  "0.0635",  "-0.5484", "0.6590",  "0.3930",  "-0.2270", "-0.7061",
     "0.0269",  "1.8476",  "0.0559",  "2.0958",  "0.3852",  "-0.2107", "-0.0226", "-0.4580",
     "1.7657",  "-0.3841", "0.4894",  "0.1911",  "1.1122",  "0.0670",  "-0.8154", "0.3134",
     "1.5360",  "-0.8109", "0.0356",  "1.0721",  "-1.8703", "-1.3551", "-0.3181", "-0.0210",
     "-0.4507", "-0.2688", "-1.1917", "0.8947",  "-0.6650", "-0.3042", "-1.3172", "0.9595",
     "0.2230",  "-0.4307", "-1.8180", "-0.4740", "-0.2250", "0.0533",  "-0.5541", "0.0450",
     "-1.1747", "-0.4449", "0.7481",  "-0.2176", "-0.2673", "2.6033",  "-0.1804", "0.3085",
     "0.4924",  "0.4864",  "0.6060",  "1.3704"},
    {"0.7223",  "0.6331",  "0.1976",  "0.3725",  "1.3220",  "0.2368",  "0.9456",  "-0.5275",
     "1.1116",  "0.2801",  "-1.3172", "0.4023",  "-1.0819", "-0.1521", "-0.7032", "1.1280",
     "0.9944",  "-1.3867", "-1.5526", "1.0318",  "0.5626",  "-0.6678", "1.5102",  "0.2536",
     "0.1376",  "-2.7438", "0.6941",  "0.9558",  "-0.0533", "0.0773",  "-0.3838", "1.4486",
     "1.4913",  "1.4750",  "0.1530",  "-0.5055", "-1.4310", "0.8646",  "0.2734",  "-0.6202",
     "0.2119",  "0.8439",  "-0.1215", "-1.9242", "0.5835",  "-0.3261", "0.2707",  "0.7818",
     "-0.0976", "1.3944",  "-1.1700", "0.3080",  "-0.0122", "-0.2123", "0.4460",  "0.2281",
     "2.2645",  "-2.0121", "0.8398",  "-0.0707"},
    {"2.2462",  "-1.0702", "-1.7768", "1.0629",  "-0.2846", "-0.5321", "0.8328", "-1.3343",
     "2.1343",  "1.9186",  "0.4514",  "1.0177",  "-0.0822", "1.0852",  "1.4078", "-1.6029",
     "0.0161",  "0.7143",  "1.0010",  "-0.1790", "0.2291",  "0.1380",  "0.2416", "1.6283",
     "0.5216",  "0.4812",  "-0.1598", "-0.9555", "0.2074",  "0.0481",  "0.5673", "-0.3847",
     "0.8788",  "0.8215",  "-1.1000", "-0.4535", "1.2462",  "1.0511",  "1.1184", "0.9433",
     "0.3354",  "2.3487",  "1.7165",  "-0.1648", "0.9585",  "0.4260",  "0.6460", "1.0989",
     "0.5084",  "0.8710",  "1.1290",  "0.2715",  "1.4650",  "0.6907",  "0.2738", "0.7045",
     "-0.5614", "1.0489",  "1.1858",  "1.4522"},
    {"-0.6713", "-0.3349", "1.3574",  "2.1118", "0.1743",  "-0.6649", "-0.5240", "0.1923",
     "0.6607",  "2.0586",  "0.3856",  "2.2781", "2.3741",  "1.6137",  "1.7619",  "-1.0772",
     "2.5284",  "-0.5383", "0.6868",  "0.8959", "0.4031",  "-0.5396", "1.2063",  "0.0419",
     "-1.4898", "0.2453",  "1.6011",  "1.5429", "0.8188",  "0.6972",  "0.9555",  "-0.2850",
     "2.1007",  "2.2549",  "-0.5154", "1.5967", "-0.3681", "-0.0917", "1.1859",  "-0.5675",
     "-0.8761", "1.4340",  "-0.8824", "0.1832", "-1.0629", "0.2007",  "0.7891",  "1.3036",
     "1.8811",  "2.2379",  "0.6862",  "1.5115", "0.6584",  "-0.5471", "0.4896",  "-1.1261",
     "-0.2716", "0.6190",  "0.1938",  "1.3739"},
};
const Table kF5 = {
    {"2", "1", "2", "1", "3", "3", "2", "2"}, {"2", "4", "2", "3", "4", "3", "3", "1"},
    {"4", "2", "3", "3", "3", "3", "2", "4"}, {"1", "4", "2", "1", "3", "2", "4", "4"},
    {"4", "1", "1", "2", "2", "4", "2", "3"}, {"1", "2", "3", "1", "2", "1", "3", "4"},
};
const Table kF6 = {
    {"1", "2", "3", "4", "5"},
    {"1", "2", "3", "4", "5"},
    {"3", "1", "5", "2", "6"},
    {"2", "3", "4", "6", "7"},
};

const std::vector<FromR> kFromR = {
    {"RoundingTimes (Hollander and Wolfe 1973)",
     kRT,
     std::nullopt,
     {0.90453403373329078, 3.1658691180665182, 2.2613350843332269},
     {0.63742716701866575, 0.0044098204454522394, 0.061370759255183982},
     {0.3657122962815133, 0.0015462034770807396, 0.023738515250054566},
     {1, 0.0046386104312422186, 0.0712155457501637},
     {0.3657122962815133, 0.0046386104312422186, 0.047477030500109131},
     {106.5, 202, 222},
     {0.36652099879843125, 0.0146318425836033, 0.0019284643028820994},
     {0.36652099879843125, 0.0292636851672066, 0.0057853929086462983},
     {12, 17, 17},
     {0.23788452148437511, 0.01690053939819338, 0.01690053939819338},
     {0.23788452148437511, 0.050701618194580141, 0.050701618194580141}},
    {"five groups, twelve blocks, strong effect",
     kF2,
     std::nullopt,
     {1.807392228230128, 1.7428425057933377, 3.5502347340234652, 3.872983346207417,
      0.064549722436790274, 1.7428425057933377, 2.0655911179772888, 1.807392228230128,
      2.1301408404140791, 0.32274861218395146},
     {0.36916881523178569, 0.4075583967849733, 0.0035341933800903114, 0.0010187668138428307,
      0.99999607428795434, 0.4075583967849733, 0.23513058947692123, 0.36916881523178569,
      0.20719731515960815, 0.99765786516561583},
     {0.070701144865983001, 0.081361129234075472, 0.00038488780126568801, 0.00010751117672950051,
      0.94853251685064421, 0.081361129234075472, 0.038867103812417252, 0.070701144865983001,
      0.033159987458847781, 0.74688563339036396},
     {0.70701144865983001, 0.81361129234075469, 0.0038488780126568799, 0.001075111767295005, 1,
      0.81361129234075469, 0.38867103812417253, 0.70701144865983001, 0.33159987458847784, 1},
     {0.42420686919589801, 0.42420686919589801, 0.003463990211391192, 0.001075111767295005, 1,
      0.42420686919589801, 0.27206972668692075, 0.42420686919589801, 0.26527989967078225, 1},
     {14, 6, 3, 0, 36, 18, 15, 11, 10, 32.5},
     {0.052246093750000035, 0.010546066541584291, 0.0024414062500000017, 0.002497209551435588,
      0.84434185167865261, 0.10986328125000008, 0.063964843750000042, 0.055687285609471011,
      0.020996093750000014, 0.63774081485321044},
     {0.31347656250000022, 0.084368532332674329, 0.024414062500000017, 0.024414062500000017, 1,
      0.32958984375000022, 0.31347656250000022, 0.31347656250000022, 0.14697265625000011, 1},
     {3, 2, 2, 0, 6, 3, 3, 2, 2, 6},
     {0.14599609375000008, 0.038574218750000014, 0.038574218750000014, 0.00048828125000000011, 1,
      0.14599609375000008, 0.14599609375000008, 0.065429687500000042, 0.038574218750000014, 1},
     {0.72998046875000044, 0.34716796875000011, 0.34716796875000011, 0.0048828125000000009, 1,
      0.72998046875000044, 0.72998046875000044, 0.39257812500000022, 0.34716796875000011, 1}},
    {"the same against group 1",
     kF2,
     0,
     {1.807392228230128, 1.7428425057933377, 3.5502347340234652, 3.872983346207417},
     {0.36916881523178569, 0.4075583967849733, 0.0035341933800903114, 0.0010187668138428307},
     {0.070701144865983001, 0.081361129234075472, 0.00038488780126568801, 0.00010751117672950051},
     {0.282804579463932, 0.32544451693630189, 0.001539551205062752, 0.00043004470691800203},
     {0.141402289731966, 0.141402289731966, 0.0011546634037970641, 0.00043004470691800203},
     {14, 6, 3, 0},
     {0.052246093750000035, 0.010546066541584291, 0.0024414062500000017, 0.002497209551435588},
     {0.052246093750000035, 0.021092133083168582, 0.0097656250000000069, 0.0097656250000000069},
     {3, 2, 2, 0},
     {0.14599609375000008, 0.038574218750000014, 0.038574218750000014, 0.00048828125000000011},
     {0.14599609375000008, 0.11572265625000004, 0.11572265625000004, 0.0019531250000000004}},
    {"seven groups, three blocks",
     kF3,
     std::nullopt,
     {0.7559289460184544,   1.3228756555322954,  0.94491118252306805,  1.0394023007753748,
      0.094491118252306799, 1.2283845372799884,  0.56694670951384085,  0.1889822365046136,
      1.7953312467938292,   0.66143782776614768, 0.47245559126153402,  0.3779644730092272,
      2.3622779563076701,   1.2283845372799884,  0.094491118252306799, 1.984313483298443,
      0.85042006427076122,  0.28347335475692043, 1.1338934190276817,   2.2677868380553634,
      1.1338934190276817},
     {0.98889533123910234, 0.841450604322034,   0.96519642359457969, 0.94490862467302295,
      0.99999993961163347, 0.8833014872754763,  0.99769016190566218, 0.9999962010268012,
      0.55119352753198281, 0.99458396938101534, 0.99917697438511732, 0.9997729547376798,
      0.2147826778665366,  0.8833014872754763,  0.99999993961163347, 0.42463850894463051,
      0.97949400375549711, 0.99995794684670014, 0.9177741185179551,  0.25975391926254177,
      0.9177741185179551},
     {0.44969179796889086,  0.1858767323658759,  0.34470422200695772, 0.2986176744488101,
      0.92471903748676954,  0.21930264967931887, 0.57075038805817391, 0.85010673913852575,
      0.072600939449957366, 0.50833157355214542, 0.63660163256360092, 0.70545698611127339,
      0.018163018347876429, 0.21930264967931887, 0.92471903748676954, 0.047220904003577174,
      0.39509158490415019,  0.77681400415548196, 0.25683925795785661, 0.023342202012890827,
      0.25683925795785661},
     {1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      0.38142338530540498,
      1,
      1,
      0.99163898407512063,
      1,
      1,
      1,
      0.49018624227070734,
      1},
     {1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      0.38142338530540498,
      1,
      1,
      0.89719717606796634,
      1,
      1,
      1,
      0.46684404025781656,
      1},
     {5, 6, 3, 0, 3, 6, 2, 3, 0, 2, 3, 2, 0, 2, 2, 0, 1, 3, 5, 6, 3},
     {0.50000000000000011,
      0.25000000000000006,
      0.37109336952269756,
      0.25000000000000006,
      1,
      0.25000000000000006,
      1,
      1,
      0.25000000000000006,
      0.75000000000000022,
      1,
      0.75000000000000022,
      0.25000000000000006,
      0.75000000000000022,
      0.75000000000000022,
      0.25000000000000006,
      0.50000000000000011,
      1,
      0.50000000000000011,
      0.25000000000000006,
      1},
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
     {2, 3, 2, 0, 1, 3, 1, 2, 0, 1, 2, 1, 0, 1, 1, 0, 1, 2, 2, 3, 2},
     {1,
      0.25000000000000006,
      0.5,
      0.25000000000000006,
      1,
      0.25000000000000006,
      1,
      1,
      0.25000000000000006,
      1,
      1,
      1,
      0.25000000000000006,
      1,
      1,
      0.25000000000000006,
      1,
      1,
      1,
      0.25000000000000006,
      1},
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"four groups, sixty blocks",
     kF4,
     std::nullopt,
     {0.49497474683058329, 2.616295090390226, 3.1112698372208087, 2.1213203435596424,
      2.616295090390226, 0.49497474683058329},
     {0.96023075738251784, 0.044048582204763376, 0.010064652949591579, 0.14627148104765708,
      0.044048582204763376, 0.96023075738251784},
     {0.62061794643768975, 0.0088889699439142888, 0.0018628462979818931, 0.033894853524689295,
      0.0088889699439142888, 0.62061794643768975},
     {1, 0.053333819663485729, 0.011177077787891359, 0.20336912114813577, 0.053333819663485729, 1},
     {1, 0.044444849719571446, 0.011177077787891359, 0.10168456057406788, 0.044444849719571446, 1},
     {868, 562, 556, 638, 601, 844},
     {0.73211419480711082, 0.0094600535819685267, 0.0083117953816360911, 0.041802274265489714,
      0.02100678308885099, 0.60376561459056632},
     {1, 0.049870772289816546, 0.049870772289816546, 0.12540682279646914, 0.084027132355403961, 1},
     {29, 19, 20, 22, 22, 26},
     {0.89742182699143025, 0.0062176026593267, 0.013489293731191905, 0.051893895928921525,
      0.051893895928921525, 0.36629400670329221},
     {0.89742182699143025, 0.0373056159559602, 0.067446468655959518, 0.2075755837156861,
      0.2075755837156861, 0.73258801340658442}},
    {"six groups, eight blocks, many ties",
     kF5,
     std::nullopt,
     {1.4699368305183342, 1.7371980724307585, 0.93541434669348533, 0.33407655239053047,
      0.33407655239053047, 0.2672612419124244, 0.53452248382484879, 1.1358602781278035,
      1.1358602781278035, 0.80178372573727319, 1.4031215200402281, 1.4031215200402281,
      0.60133779430295486, 0.60133779430295486, 0},
     {0.68357711793622156, 0.50697047425064323, 0.9374091523420407, 0.99945221860476396,
      0.99945221860476396, 0.99981647734390022, 0.99477869760607107, 0.86650984073133186,
      0.86650984073133186, 0.96727791987430789, 0.72521855767557453, 0.72521855767557453,
      0.99097095674534807, 0.99097095674534807, 1},
     {0.14157886335524381, 0.082352215052806696, 0.34957480612329822, 0.73832179308167922,
      0.73832179308167922, 0.78926802613428126, 0.59298009801742668, 0.25601504482980891,
      0.25601504482980891, 0.42267807417063546, 0.16058060493799309, 0.16058060493799309,
      0.5476150215414648, 0.5476150215414648, 1},
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
     {2, 0, 3, 6, 12.5, 8.5, 12.5, 21.5, 19.5, 13, 18, 13.5, 20.5, 12.5, 15.5},
     {0.16956414519056334, 0.053336852829139844, 0.27630291733748341, 0.37406279749088261,
      0.86049042295580058, 0.74980507273003361, 0.74631787993245524, 0.669028074498903,
      0.38854378384759064, 0.67069438100424206, 0.11981381420554373, 0.13441657417036029,
      0.77620529709388431, 0.20309178757716789, 0.86308200145441361},
     {1, 0.8000527924370977, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
     {1, 0, 2, 2, 3, 3, 4, 5, 5, 4, 5, 4, 5, 4, 3},
     {0.37499999999999994, 0.0625, 1, 0.68749999999999989, 1, 1, 0.68749999999999989,
      0.72656250000000033, 0.45312500000000022, 0.68749999999999989, 0.21875000000000008,
      0.37499999999999994, 0.72656250000000033, 0.37499999999999994, 1},
     {1, 0.9375, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"the same against group 4",
     kF5,
     3,
     {0.93541434669348533, 0.53452248382484879, 0.80178372573727319, 0.60133779430295486,
      0.60133779430295486},
     {0.9374091523420407, 0.99477869760607107, 0.96727791987430789, 0.99097095674534807,
      0.99097095674534807},
     {0.34957480612329822, 0.59298009801742668, 0.42267807417063546, 0.5476150215414648,
      0.5476150215414648},
     {1, 1, 1, 1, 1},
     {1, 1, 1, 1, 1},
     {12, 8.5, 8, 20.5, 12.5},
     {0.27630291733748341, 0.74631787993245524, 0.67069438100424206, 0.77620529709388431,
      0.20309178757716789},
     {1, 1, 1, 1, 1},
     {3, 2, 2, 5, 4},
     {1, 0.68749999999999989, 0.68749999999999989, 0.72656250000000033, 0.37499999999999994},
     {1, 1, 1, 1, 1}},
    {"two groups alike in every block",
     kF6,
     std::nullopt,
     {0, 0.85732140997411233, 2.0820662813657012, 0.85732140997411233, 2.0820662813657012,
      1.2247448713915889},
     {1, 0.82678826204153577, 0.15892487356607665, 0.82678826204153577, 0.15892487356607665,
      0.6110608111466922},
     {1, 0.39126727928263938, 0.037336415920662905, 0.39126727928263938, 0.037336415920662905,
      0.22067136191984679},
     {1, 1, 0.22401849552397743, 1, 0.22401849552397743, 1},
     {1, 1, 0.22401849552397743, 1, 0.22401849552397743, 0.88268544767938717},
     {0, 5.5, 0, 5.5, 0, 4},
     {kNA, 0.67884529942431826, 0.053336852829139844, 0.67884529942431826, 0.053336852829139844,
      0.40984672936846334},
     {kNA, 1, 0.26668426414569923, 1, 0.26668426414569923, 1},
     {0, 2, 0, 2, 0, 2},
     {kNA, 1, 0.0625, 1, 0.0625, 1},
     {kNA, 1, 0.3125, 1, 0.3125, 1}},
};

// The table as a read would give it, calculated at alpha.
AnalysisModel calculated(const Table& data, const char* alpha = "0.05") {
    std::vector<std::vector<std::string>> lines(1, std::vector<std::string>{"id"});
    for (std::size_t c = 0; c < data[0].size(); ++c)
        lines[0].push_back("b" + std::to_string(c + 1));
    for (std::size_t r = 0; r < data.size(); ++r) {
        lines.push_back({"g" + std::to_string(r + 1)});
        lines.back().insert(lines.back().end(), data[r].begin(), data[r].end());
    }
    AnalysisModel model;
    model.loadTable(lines, std::nullopt);
    model.setAlphaText(alpha);
    model.calculate();
    return model;
}

PosthocComparison comparison(const AnalysisModel& model, PosthocTest test, Adjustment adjustment,
                             std::optional<std::int32_t> control = std::nullopt) {
    return PosthocComparison(detailsInput(model), {test, adjustment, control},
                             std::make_shared<GroupValues>(groupValues(model)));
}

// Relative error within 1e-9 (most agree to the last digits), or both undefined.
void expectR(const std::optional<double>& got, double want, const std::string& what) {
    if (std::isnan(want)) {
        EXPECT_FALSE(got.has_value()) << what << ": R has NA, got " << got.value_or(0);
        return;
    }
    ASSERT_TRUE(got.has_value()) << what << ": R has " << want;
    EXPECT_LE(std::fabs(*got - want), 1e-9 * std::fabs(want))
        << what << ": got " << *got << ", R " << want;
}

TEST(PosthocAgainstR, EveryTestStatisticPAndAdjustment) {
    struct Column {
        PosthocTest test;
        Adjustment adjustment;
        const std::vector<double> FromR::*statistic;
        const std::vector<double> FromR::*p;
        const std::vector<double> FromR::*adjusted;
    };
    const Column columns[] = {
        {PosthocTest::Nemenyi, Adjustment::Holm, &FromR::q, &FromR::nemenyi, &FromR::nemenyi},
        {PosthocTest::Dunn, Adjustment::Bonferroni, &FromR::q, &FromR::dunn,
         &FromR::dunnBonferroni},
        {PosthocTest::Dunn, Adjustment::Holm, &FromR::q, &FromR::dunn, &FromR::dunnHolm},
        {PosthocTest::Wilcoxon, Adjustment::Holm, &FromR::wilcoxonV, &FromR::wilcoxonP,
         &FromR::wilcoxonHolm},
        {PosthocTest::Sign, Adjustment::Holm, &FromR::signS, &FromR::signP, &FromR::signHolm},
    };
    for (const FromR& f : kFromR) {
        const AnalysisModel model = calculated(f.data);
        for (const Column& c : columns) {
            const PosthocComparison post = comparison(model, c.test, c.adjustment, f.control);
            const std::string what = f.name + ", " + std::string(describe(c.test).name);
            // Nemenyi's p is family-wise: no adjustment is made, whatever is asked.
            EXPECT_EQ(post.adjustment(),
                      c.test == PosthocTest::Nemenyi ? Adjustment::None : c.adjustment);
            ASSERT_EQ(post.comparisonCount(), static_cast<std::int64_t>((f.*c.p).size())) << what;
            for (std::int64_t n = 0; n < post.comparisonCount(); ++n) {
                const RowPair rp = post.comparisonAt(n);
                const std::string at = what + ", groups " + std::to_string(rp.first + 1) + "-" +
                                       std::to_string(rp.second + 1);
                const auto i = static_cast<std::size_t>(n);
                const PosthocPair got = post.pair(rp.first, rp.second);
                expectR(got.statistic, (f.*c.statistic)[i], at + " statistic");
                expectR(got.p, (f.*c.p)[i], at + " p");
                expectR(got.adjustedP, (f.*c.adjusted)[i], at + " adjusted p");
                // A pair differs exactly when its adjusted p is below alpha,
                // once the overall test was significant.
                const bool differs =
                    post.comparisonMade() && got.adjustedP && *got.adjustedP < post.alpha();
                EXPECT_EQ(got.different, differs) << at;
                EXPECT_EQ(post.differs(rp.second, rp.first), differs) << at;
            }
        }
    }
}

// Conover through the comparison is the details' Conover, number for number.
TEST(Posthoc, ConoverIsTheDetailsComparison) {
    for (const FromR& f : kFromR) {
        if (f.control) continue;
        const AnalysisModel model = calculated(f.data);
        for (const Adjustment a :
             {Adjustment::None, Adjustment::Holm, Adjustment::Bonferroni, Adjustment::Fdr}) {
            const AnalysisDetails d(detailsInput(model), a);
            const PosthocComparison post = comparison(model, PosthocTest::Conover, a);
            for (std::int32_t i = 0; i < d.groups(); ++i)
                for (std::int32_t j = 0; j < d.groups(); ++j) {
                    if (i == j) continue;
                    const PosthocPair got = post.pair(i, j);
                    EXPECT_EQ(got.statistic, d.conoverT(i, j)) << f.name;
                    EXPECT_EQ(got.p, d.pairwiseP(i, j)) << f.name;
                    EXPECT_EQ(got.adjustedP, d.adjustedP(i, j)) << f.name;
                    EXPECT_EQ(got.different, d.differs(i, j)) << f.name;
                }
            EXPECT_EQ(*post.letters(), d.letters()) << f.name;
            EXPECT_EQ(post.differingComparisons(), d.differingPairs()) << f.name;
            if (a == Adjustment::None && d.comparisonMade()) {
                EXPECT_DOUBLE_EQ(*post.criticalDifference(), d.criticalDifferenceOfMeanRanks());
            }
        }
    }
}

// P(|R_i - R_j| >= |r_i - r_j|) by enumerating every ranking of every
// block: (k!)^b equally likely rank tables under the null.
double enumeratedExactP(int k, int b, double observed) {
    std::vector<int> perm(static_cast<std::size_t>(k));
    std::vector<std::vector<int>> perms;
    for (int i = 0; i < k; ++i) perm[static_cast<std::size_t>(i)] = i + 1;
    do perms.push_back(perm);
    while (std::next_permutation(perm.begin(), perm.end()));
    const auto m = static_cast<std::int64_t>(perms.size());
    std::int64_t all = 1;
    for (int i = 0; i < b; ++i) all *= m;
    std::int64_t atLeast = 0;
    for (std::int64_t code = 0; code < all; ++code) {
        std::int64_t rest = code;
        int d = 0;
        for (int block = 0; block < b; ++block) {
            const auto& p = perms[static_cast<std::size_t>(rest % m)];
            rest /= m;
            d += p[0] - p[1];
        }
        atLeast += std::abs(d) >= observed - 1e-9 ? 1 : 0;
    }
    return static_cast<double>(atLeast) / static_cast<double>(all);
}

TEST(Posthoc, ExactRankSumDifferenceAgainstEnumeration) {
    const Table tables[] = {
        {{"1", "2", "1", "1"}, {"2", "1", "3", "2"}, {"3", "3", "2", "3"}},  // 3 groups, 4 blocks
        {{"1.2", "0.4", "3.1"},
         {"2.5", "0.9", "2.0"},
         {"0.3", "1.7", "0.8"},
         {"4.0", "2.2", "1.1"}},
        {{"5", "1", "4"}, {"2", "3", "1"}, {"4", "5", "2"}, {"1", "2", "5"}, {"3", "4", "3"}},
    };
    for (const Table& t : tables) {
        const AnalysisModel model = calculated(t, "0.5");
        const PosthocComparison post = comparison(model, PosthocTest::Exact, Adjustment::None);
        EXPECT_FALSE(post.tiesIgnored());
        const int k = post.groups(), b = post.blocks();
        for (std::int32_t i = 0; i < k; ++i)
            for (std::int32_t j = i + 1; j < k; ++j) {
                const double d = std::fabs(model.ranksum(i + 1) - model.ranksum(j + 1));
                const PosthocPair got = post.pair(i, j);
                EXPECT_EQ(*got.statistic, d);
                EXPECT_NEAR(*got.p / enumeratedExactP(k, b, d), 1, 1e-13)
                    << "k " << k << " b " << b << " pair " << i << "-" << j;
            }
    }
    // With ties the p is that of a table without them, and says so.
    const AnalysisModel tied = calculated(kF5);
    EXPECT_TRUE(comparison(tied, PosthocTest::Exact, Adjustment::None).tiesIgnored());
    EXPECT_FALSE(comparison(tied, PosthocTest::Dunn, Adjustment::None).tiesIgnored());
}

// Demšar (2006, section 3.2.4): four classifiers on 14 data sets, "CD =
// 2.569 sqrt(4·5/(6·14)) = 1.25" for Nemenyi at alpha 0.05, and the
// Bonferroni-Dunn test against a control with q = 2.394, CD = 1.17. Any
// table of that size has those critical differences; the decisions of the
// tests with one are a threshold at it.
TEST(Posthoc, CriticalDifferencesOfDemsarsExample) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(0, 1);
    Table t(4, std::vector<std::string>(14));
    for (std::size_t c = 0; c < 14; ++c)
        for (std::size_t g = 0; g < 4; ++g)
            t[g][c] = std::to_string(u(random) + 0.15 * static_cast<double>(g));
    const AnalysisModel model = calculated(t, "0.05");
    ASSERT_TRUE(model.results()->compared);
    const PosthocComparison nemenyi = comparison(model, PosthocTest::Nemenyi, Adjustment::None);
    EXPECT_NEAR(*nemenyi.criticalDifference(), 2.569 * std::sqrt(20.0 / 84), 5e-4);
    const PosthocComparison dunn =
        comparison(model, PosthocTest::Dunn, Adjustment::Bonferroni, std::int32_t{0});
    EXPECT_NEAR(*dunn.criticalDifference(), 2.394 * std::sqrt(20.0 / 84), 5e-4);
    EXPECT_FALSE(comparison(model, PosthocTest::Dunn, Adjustment::Holm).criticalDifference());
    EXPECT_FALSE(comparison(model, PosthocTest::Wilcoxon, Adjustment::None).criticalDifference());
    for (const PosthocComparison* p : {&nemenyi, &dunn})
        for (std::int32_t i = 0; i < 4; ++i)
            for (std::int32_t j = 0; j < 4; ++j)
                if (p->compares(i, j)) {
                    EXPECT_EQ(p->differs(i, j), std::fabs(p->meanRank(i) - p->meanRank(j)) >
                                                    *p->criticalDifference());
                }
}

// Against a control: the k - 1 comparisons, no letters, and the others
// neither compared nor different.
TEST(Posthoc, AgainstAControlOnlyItsComparisons) {
    const AnalysisModel model = calculated(kF2);
    const PosthocComparison post =
        comparison(model, PosthocTest::Wilcoxon, Adjustment::Holm, std::int32_t{2});
    ASSERT_EQ(post.comparisonCount(), 4);
    EXPECT_EQ(post.comparisonAt(0).first, 2);
    EXPECT_EQ(post.comparisonAt(0).second, 0);
    EXPECT_EQ(post.comparisonAt(2).second, 3);
    EXPECT_FALSE(post.letters().has_value());
    EXPECT_FALSE(post.compares(0, 1));
    EXPECT_FALSE(post.pair(0, 1).p.has_value());
    EXPECT_FALSE(post.differs(0, 1));
    EXPECT_THROW(comparison(model, PosthocTest::Dunn, Adjustment::None, std::int32_t{5}), Error);
}

// The statistic is of the first group against the second: V and S of the
// other order are the other signs'.
TEST(Posthoc, StatisticOfTheOtherOrder) {
    const AnalysisModel model = calculated(kF2);
    const PosthocComparison w = comparison(model, PosthocTest::Wilcoxon, Adjustment::None);
    const PosthocComparison s = comparison(model, PosthocTest::Sign, Adjustment::None);
    // groups 1 and 2 (from 0: 0, 1): V = 14 of 12 blocks without zeros, S = 3
    EXPECT_EQ(*w.pair(0, 1).statistic, 14);
    EXPECT_EQ(*w.pair(1, 0).statistic, 12 * 13 / 2 - 14);
    EXPECT_EQ(*s.pair(0, 1).statistic, 3);
    EXPECT_EQ(*s.pair(1, 0).statistic, 9);
    EXPECT_EQ(w.pair(1, 0).p, w.pair(0, 1).p);
}

// Without a significant overall test nothing differs and every group has
// the letter a; decisions that are no threshold still get letters, the
// ones the general algorithm gives.
TEST(Posthoc, DecisionsLettersAndCounts) {
    const AnalysisModel notSignificant = calculated(kF5);
    ASSERT_FALSE(notSignificant.results()->compared);
    for (const PosthocTest test : kPosthocTests) {
        const PosthocComparison post = comparison(notSignificant, test, defaultAdjustment(test));
        EXPECT_EQ(post.differingComparisons(), 0);
        EXPECT_EQ(*post.letters(), std::vector<std::string>(6, "a"));
        EXPECT_FALSE(post.criticalDifference());
    }
    const AnalysisModel model = calculated(kF4, "0.2");
    ASSERT_TRUE(model.results()->compared);
    for (const PosthocTest test : kPosthocTests) {
        const PosthocComparison post = comparison(model, test, Adjustment::None);
        std::int64_t n = 0;
        for (std::int32_t i = 0; i < 4; ++i)
            for (std::int32_t j = i + 1; j < 4; ++j) n += post.differs(i, j) ? 1 : 0;
        EXPECT_EQ(post.differingComparisons(), n) << describe(test).name;
        EXPECT_EQ(*post.letters(), insertAndAbsorbLetters(post.meanRankOrder(),
                                                          [&](std::int32_t i, std::int32_t j) {
                                                              return post.differs(i, j);
                                                          }))
            << describe(test).name;
    }
}

TEST(Posthoc, NotesAndRefusals) {
    // Seven groups in three blocks: the mean-rank tests say that the pool
    // matters, the tests of two groups' values do not.
    const AnalysisModel many = calculated(kF3);
    EXPECT_TRUE(comparison(many, PosthocTest::Nemenyi, Adjustment::None).manyGroups());
    EXPECT_FALSE(comparison(many, PosthocTest::Sign, Adjustment::None).manyGroups());
    // Two groups alike in every block: their Wilcoxon and sign tests have no p.
    const AnalysisModel alike = calculated(kF6);
    EXPECT_EQ(comparison(alike, PosthocTest::Wilcoxon, Adjustment::Holm).undefinedComparisons(), 1);
    EXPECT_EQ(comparison(alike, PosthocTest::Dunn, Adjustment::Holm).undefinedComparisons(), 0);
    // The tests of values need the values.
    EXPECT_THROW(PosthocComparison(detailsInput(alike), {PosthocTest::Sign, Adjustment::None, {}}),
                 Error);
    EXPECT_NO_THROW(
        PosthocComparison(detailsInput(alike), {PosthocTest::Nemenyi, Adjustment::None, {}}));
    GroupValues other = groupValues(many);
    EXPECT_THROW(PosthocComparison(detailsInput(alike), {PosthocTest::Sign, Adjustment::None, {}},
                                   std::make_shared<GroupValues>(other)),
                 Error);
    for (const PosthocTest t : kPosthocTests) EXPECT_EQ(posthocFromKey(describe(t).key), t);
    EXPECT_FALSE(posthocFromKey("tukey"));
}

// The writers' road through the distinct differences gives the very values
// and decisions the pair accessors give.
TEST(Posthoc, WholeRowsMatchThePairs) {
    for (const FromR& f : kFromR) {
        if (f.control) continue;
        const AnalysisModel model = calculated(f.data, "0.2");
        for (const PosthocTest test : kPosthocTests)
            for (const Adjustment a : {Adjustment::None, Adjustment::Holm, Adjustment::Fdr}) {
                const PosthocComparison whole = comparison(model, test, a);
                const PosthocComparison single = comparison(model, test, a);
                const auto distinct = whole.distinctPairs();
                ASSERT_EQ(distinct.has_value(), comparesMeanRanks(test));
                if (!distinct) continue;
                std::vector<std::int32_t> index(static_cast<std::size_t>(whole.groups()));
                for (std::int32_t i = 0; i < whole.groups(); ++i) {
                    whole.rowDistinct(i, index);
                    EXPECT_EQ(index[static_cast<std::size_t>(i)], -1);
                    for (std::int32_t j = 0; j < whole.groups(); ++j) {
                        if (i == j) continue;
                        const auto g = static_cast<std::size_t>(index[static_cast<std::size_t>(j)]);
                        const PosthocPair want = single.pair(i, j);
                        const auto same = [](double got, const std::optional<double>& v) {
                            return v ? got == *v : std::isnan(got);
                        };
                        EXPECT_TRUE(same(distinct->statistic[g], want.statistic)) << f.name;
                        EXPECT_TRUE(same(distinct->p[g], want.p)) << f.name;
                        EXPECT_TRUE(same(distinct->adjusted[g], want.adjustedP)) << f.name;
                        EXPECT_EQ(distinct->different[g] != 0, want.different) << f.name;
                    }
                }
            }
    }
    EXPECT_FALSE(
        comparison(calculated(kF2), PosthocTest::Dunn, Adjustment::None, 0).distinctPairs());
}

// The paragraph names the test and how it decided, or the control and the
// groups found different from it, and ends with the notes; Conover's is the
// paragraph of the details, word for word.
TEST(PosthocParagraph, NamesTheTestTheDecisionsAndTheControl) {
    const AnalysisModel model = calculated(kF2);
    const AnalysisDetails d(detailsInput(model));
    const std::vector<std::string> ids{"g1", "g2", "g3", "g4", "g5"};
    const auto paragraph = [&](PosthocTest test, Adjustment a, std::optional<std::int32_t> c) {
        return resultsParagraph(paragraphInput(d, comparison(model, test, a, c), ids));
    };
    EXPECT_EQ(paragraph(PosthocTest::Conover, Adjustment::None, std::nullopt),
              resultsParagraph(paragraphInput(d, ids)));
    const std::string nemenyi = paragraph(PosthocTest::Nemenyi, Adjustment::Holm, std::nullopt);
    EXPECT_NE(nemenyi.find("Pairwise comparisons (Nemenyi, \u03b1 = 0.05, family-wise) found 2 "
                           "of the 10 pairs different; groups that share a letter do not differ: "),
              std::string::npos)
        << nemenyi;
    // Against g1 with Dunn and Bonferroni (R: 0.0038 and 0.0011 for g4 and g5).
    const std::string dunn = paragraph(PosthocTest::Dunn, Adjustment::Bonferroni, 0);
    EXPECT_NE(dunn.find("Comparisons with the control g1 (Dunn-type z, \u03b1 = 0.05, "
                        "Bonferroni-adjusted) found 2 of the 4 groups different from it: g4 "
                        "and g5."),
              std::string::npos)
        << dunn;
    // Seven groups in three blocks: the pool matters, and the paragraph says so.
    const AnalysisModel many = calculated(kF3, "0.2");
    ASSERT_TRUE(many.results()->compared);
    const std::string note = resultsParagraph(paragraphInput(
        AnalysisDetails(detailsInput(many)), comparison(many, PosthocTest::Dunn, Adjustment::None),
        std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
    EXPECT_NE(note.find("With more groups than blocks (k = 7, b = 3), a comparison of two mean "
                        "ranks depends on which other groups are in the pool"),
              std::string::npos)
        << note;
}

}  // namespace
}  // namespace rankora
