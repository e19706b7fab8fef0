#include "calibration/writeds.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include "base/fatal.hpp"
#include "calibration/calibfiles.hpp"
#include "model/emvalues.hpp"
#include "textio/channels.hpp"
#include "textio/files.hpp"
#include "textio/inputcheck.hpp"
#include "textio/numfmt.hpp"
#include "textio/words.hpp"

namespace qv {
namespace {

// The regular K0'' = -K0'/K0 of K0 and K0' as the dataset reader takes them from their written
// fields, 0 where that K0 is not above 0.
real regulark0pp(const std::string& k0field, const std::string& k0pfield) {
    real K0 = 0;
    real K0p = 0;
    std::string msg;
    if (!str2real(trim(k0field), K0, msg) || !str2real(trim(k0pfield), K0p, msg)) {
        bomb("writeds", "K0 or K0' written as no number", myfault);
    }
    return K0 > 0 ? -K0p / K0 : 0;
}

// The values that end line 4 of a record.
void extras(FieldLine& l, const tdrec& t, bool ion) {
    if (t.Smax > 0) {
        l << exactfield(t.tcrit, 7, 0) << exactfield(t.Smax, 10, 5) << exactfield(t.Vmax, 10, 4);
    } else if (t.type8value != 0 || ion) {
        l << exactfield(t.type8value, 8, 4);
    } else if (t.odn > 0.5) {
        l << exactfield(t.od1, 7, 2) << exactfield(t.od2, 7, 4) << exactfield(t.od3, 7, 2)
          << exactfield(t.od4, 7, 4) << intfield(t.odn, 6) << exactfield(t.odf, 7, 2);
    }
}

// Every fitted enthalpy and covariance within the range the dataset reader takes, or an input
// error before the file is made: a fit that ends there was driven by data beyond any mineral.
void checkwritable(const Calibration& cal, const std::string& filename) {
    if (!cal.writingresults) return;
    const std::string rule = ": the dataset is not written";
    for (int i = 1; i <= cal.ntp; ++i) {
        checkinput(std::fabs(cal.theta[i]) <= maxemvalue, "writeds",
                   "fitted H of " + cal.tda[i].name, cal.theta[i],
                   "beyond the range of a dataset's values (-1e9 to 1e9)" + rule, filename);
    }
    for (int i = 1; i <= cal.ntp; ++i) {
        for (int j = i; j <= cal.ntp; ++j) {
            const real v = cal.xx[i][j] * cal.sigfit2;
            checkinput(std::fabs(v) <= std::numeric_limits<float>::max(), "writeds",
                       "covariance of the H of " + cal.tda[i].name + " and " + cal.tda[j].name, v,
                       "beyond the range of the covariances" + rule, filename);
        }
    }
}

// The sigfit of the title in its 6 characters, which the reader drops with the 12 before them:
// fewer decimals from 100 on, and from 999999.5 on an exponent form ("1.25e6", "1.3e10").
std::string sigfittext(real sigfit) {
    std::string text = fixfield(sigfit, 6, 3);
    for (int d = 2; d >= 0 && text.size() > 6; --d) text = fixfield(sigfit, 6, d);
    for (int d = 3; d >= 1 && text.size() > 6; --d) {
        text = realfixstr(d, false, sigfit);
        const std::size_t e = text.find('e');
        if (e == std::string::npos) continue;
        if (e + 1 < text.size() && text[e + 1] == '+') text.erase(e + 1, 1);
        if (e > 0 && text[e - 1] == '.') text.erase(e - 1, 1);
        if (text.size() < 6) text.insert(0, 6 - text.size(), ' ');
    }
    return text;
}

}  // namespace

void writeds(Session& ses, Calibration& cal, bool numericalon, bool hqzon) {
    const int n = cal.ntp;
    // A conversion writes the new layout; a layout-7 file keeps its own.
    if (!cal.writingresults && cal.dsmode != 7) cal.dsmode = 6;
    // The dataset reader takes a first number below 51, or 190, for a layout number: such an
    // old-layout file is written in layout 6.
    if (cal.dsmode == 5 && (n < 51 || n == 190)) {
        cal.dsmode = 6;
        putstr(ses, 1,
               "dataset written in layout 6: the old layout cannot hold " + std::to_string(n) +
                   " end-members",
               1, screenlogmask);
    }
    OutFile out;
    std::string filename;
    std::string namepart = cal.prefs.qvdssuffix + ".txt";
    if (namepart.size() > 22) namepart.resize(22);
    checkwritable(cal, "qv-ds" + namepart);
    openwrite(filename, "qv-ds", namepart, out);
    putstr(ses, 1, "writing data to \"" + filename + "\"", 1, screenlogmask);
    // The dataset reader takes the layout from the character after "qv-ds".
    const char tag = filename.size() > 5 ? filename[5] : ' ';
    if (tag != '5' && tag != '6' && tag != '7') {
        putstr(ses, 0,
               "warning: the dataset reader refuses this name: the suffix should start with 5, 6 "
               "or 7",
               1, screenlogmask);
    }
    std::string text;
    const std::string fiddle = "    don't fiddle with the numbers: you'll BREAK the dataset...";
    const bool old = cal.dsmode == 5;
    if (old) {
        text += intfield(n, 4) + fiddle + "\n  \n5\n";
    } else {
        text += std::to_string(cal.dsmode) + "  " + std::to_string(n) + fiddle + "\n  \n";
    }
    const std::string switches = numericalon ? (hqzon ? " tt" : " tf") : (hqzon ? " ft" : " ff");
    for (int i = 1; i <= n; ++i) {
        const tdrec& t = cal.tda[i];
        const char last = t.name.empty() ? ' ' : t.name.back();
        const bool melt = last == 'L';
        const bool ion = last == '+' || last == '-';
        const bool einstein = cal.dsmode == 7 && t.tdcode >= 3 && t.tdcode <= 5;
        const real h = cal.writingresults ? cal.theta[i] : t.H;
        FieldLine l1;
        if (old) {
            std::string name = t.name;
            if (name.size() < 8) name.insert(0, 8 - name.size(), ' ');
            l1 << name;
        } else {
            // At least one blank, so that the reader keeps name and label apart. The reader
            // takes the word after the name for the label: an end-member read without one
            // takes its name, so that the site count stays third.
            l1 << t.name + spaces(t.name.size() < 7 ? static_cast<int>(7 - t.name.size()) : 1) +
                      (t.label.empty() ? t.name : t.label);
        }
        l1 << intfield(t.nsite, 4);
        for (int p = 1; p <= t.nel; ++p) {
            l1 << intfield(t.formulael[p], 3) << exactfield(t.formulaamt[p], 9, 4, true);
        }
        l1 << "  0";
        if (i == 1) l1 << switches;
        text += l1.text() + "\n";
        FieldLine l2(old ? spaces(7) : std::string());
        if (!old) l2 << intfield(t.tdcode, 5);
        l2 << (cal.writingresults ? fixfield(h, 11, 3) : exactfield(h, 11, 3))
           << exactfield(t.S, 10, 5) << exactfield(t.V, 9, 4);
        text += l2.text() + "\n";
        FieldLine l3(spaces(4));
        if (einstein) {
            l3 << exactfield(t.cpalt1, 11, 5) << exactfield(t.cpalt2, 15, 10)
               << exactfield(t.theta, 10, 1);
        } else {
            l3 << exactfield(t.cpa, 11, 4) << exactfield(t.cpb, 15, 9) << exactfield(t.cpc, 10, 1)
               << exactfield(t.cpd, 10, 4);
        }
        text += l3.text() + "\n";
        FieldLine l4;
        const std::string k0 = exactfield(t.K0, 9, 2);
        const std::string k0p = exactfield(t.K0p, 9, 2);
        l4 << exactfield(t.a0, 18, 7) << k0 << k0p;
        if (old) l4 << fixfield(t.K0pp, 11, 5);
        // The dataset reader takes K0'' after K0' in the Einstein variant, and holds it to the
        // regular -K0'/K0 of the values as written; eight decimals keep the Tait form of the
        // record.
        if (einstein) l4 << fixfield(regulark0pp(k0, k0p), 12, 8);
        if (t.kmelt < 0 || melt) l4 << exactfield(t.kmelt, 11, 5);
        if (old) {
            l4 << (t.Smax > 0                   ? "    1"
                   : t.odn > 0.5                ? "    2"
                   : (t.type8value != 0 || ion) ? "   -1"
                                                : "    0");
        }
        extras(l4, t, ion);
        text += l4.text() + "\n";
        if (!old) text += "\n";
    }
    text += "\n";
    real mean = 0;
    for (int i = 1; i <= n; ++i) {
        const tdrec& t = cal.tda[i];
        const real th = cal.writingresults ? cal.theta[i] : 0;
        mean += (th - 1000 * t.S + 5 * t.V) / 10000;
    }
    if (n > 0) mean /= n;
    FieldLine cov(fixfield(-mean, 8, 4));
    int counter = 0;
    for (int i = 1; i <= n; ++i) {
        for (int j = i; j <= n; ++j) {
            const real v = cal.writingresults ? cal.xx[i][j] * cal.sigfit2 : 0;
            if (counter > 120) {
                text += cov.text() + "\n";
                cov = FieldLine();
                counter = 0;
            }
            if (std::fabs(v) < 0.00005L) {
                cov << " 0";
                counter += 2;
                continue;
            }
            const real m = std::fabs(std::nearbyint(10000 * v)) / 10000;
            int w = m < 1        ? 7
                    : m < 10     ? 8
                    : m < 100    ? 9
                    : m < 1000   ? 10
                    : m < 10000  ? 11
                    : m < 100000 ? 12
                                 : 16;
            if (v <= 0) ++w;
            cov << fixfield(v, w, 4);
            counter += w;
        }
    }
    text += cov.text() + "\n\n";
    const real sigfit = cal.writingresults ? std::sqrt(cal.sigfit2) : 0;
    text +=
        filename + " produced at " + ses.datetimeline + " (sigfit = " + sigfittext(sigfit) + ")\n";
    if (std::fwrite(text.data(), 1, text.size(), out.f) != text.size() || std::fclose(out.f) != 0) {
        bomb("writeds", "problems writing " + filename, yourfault);
    }
    out.f = nullptr;
}

}  // namespace qv
