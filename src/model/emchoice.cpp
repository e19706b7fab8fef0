/*
 * Picks the run's phases and builds its end-member list, then fills the composition matrix,
 * thermodynamic records, covariances and activity uncertainties from it. `extractem` drives the
 * sequence. `makename` first runs with nothing omitted, then `choosephases` sets the omit flags
 * from the script or the user, and `makename` runs again to compact the phase tables and gather
 * the distinct dataset names. Passes 2 and 3 of `readthermo`, `makeemc` and the injected steps
 * then run in a fixed order. The last loop overwrites `emnames` and `nem` with the run's
 * end-members in phase order. `setdefaultsda` reads the parameters `resetuncertainty` sets, and
 * the activity checks refuse sd(a) / a above `maxsdlna`.
 */
#include "model/emchoice.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "base/convert.hpp"
#include "base/fatal.hpp"
#include "model/dataset.hpp"
#include "model/emcomps.hpp"
#include "model/run.hpp"
#include "textio/channels.hpp"
#include "textio/inputcheck.hpp"
#include "textio/numfmt.hpp"
#include "textio/prompts.hpp"

namespace qv {
namespace {

constexpr int maxgathered = 800;  // names gathered before duplicates are dropped

// Appends a name to the gathered list; the caller's message names the gathering step.
void gather(Fixed1<std::string, maxgathered>& names, int& n, const std::string& name,
            const char* message) {
    // The list is 1-based, so at most `maxgathered` names fit, duplicates included; the next one
    // stops the run.
    if (n >= maxgathered) bomb("makename", message, yourfault);
    names[++n] = name;
}

// What the activity sd checks say of a refused sd, after what they name.
constexpr const char* sdlnarule =
    "above 1e6: an activity too small for its sd, or an sd too large, overflows the variances";
// A ratio sd(a) / a from this one up is named without its digits.
constexpr real unshownsdlna = 1e300L;

// The name of the phase of end-member `name`: its solution phase, or itself for a pure phase.
std::string phaseof(const Run& run, const std::string& name) {
    // Solution phases are searched before pure ones, and the first match wins.
    const prectype1& ss = *run.arrays.prec1;
    for (int16 i = 1; i <= run.nss; ++i) {
        for (int m = 1; m <= ss[i].nem; ++m) {
            if (ss[i].em[m].name == name) return ss[i].name;
        }
    }
    return name;
}

}  // namespace

void makename(Run& run, const bemvector& omit) {
    prectype1& ss = *run.arrays.prec1;
    prectype0& pure = *run.arrays.prec0;
    auto names = std::make_unique<Fixed1<std::string, maxgathered>>();
    int n = 0;
    const int nssin = run.nss;

    // Compaction is in place: `s` and `p` count the kept phases. The omit flag of pure phase k
    // sits at `nssin + k` in the combined numbering, which is why the old `nss` is held.
    int s = 0;
    for (int k = 1; k <= nssin; ++k) {
        if (omit[k]) continue;
        ++s;
        if (s != k) ss[s] = std::move(ss[k]);
        for (int j = 1; j <= ss[s].nem; ++j) {
            if (ss[s].em[j].nmake == 0)
                gather(*names, n, ss[s].em[j].name, "too many end-members 1");
        }
    }
    int p = 0;
    for (int k = 1; k <= run.npure; ++k) {
        if (omit[nssin + k]) continue;
        ++p;
        if (p != k) pure[p] = std::move(pure[k]);
        if (pure[p].nmake == 0) gather(*names, n, pure[p].emname, "too many end-members 2");
    }
    // Counts change only after both loops, so the loops see the old numbering throughout.
    run.nss = narrow16(s);
    run.npure = narrow16(p);
    run.nphread = narrow16(s + p);

    // Constituents of made end-members are gathered after every directly named end-member, so
    // direct names come first in the list.
    for (int k = 1; k <= s; ++k) {
        for (int j = 1; j <= ss[k].nem; ++j) {
            const ssemtype& em = ss[k].em[j];
            for (int m = 1; m <= em.nmake; ++m) {
                gather(*names, n, em.makenames[m], "too many end-members 3");
            }
        }
    }
    for (int k = 1; k <= p; ++k) {
        for (int m = 1; m <= pure[k].nmake; ++m) {
            gather(*names, n, pure[k].makenames[m], "too many end-members 4");
        }
    }

    Dataset& ds = run.dataset;
    int nem = 0;
    // `posinlist` searches only the `nem` names kept so far, so each name keeps the place of its
    // first appearance.
    for (int i = 1; i <= n; ++i) {
        int16 pos = 0;
        if (posinlist((*names)[i], ds.emnames, nem, pos)) continue;
        if (nem >= maxem) bomb("makename", "too many end-members", yourfault);
        ds.emnames[++nem] = (*names)[i];
    }
    ds.nem = narrow16(nem);
    // Stale names left past the new count are cleared.
    for (int i = nem + 1; i <= maxem; ++i) ds.emnames[i].clear();
}

bool askreplacename(Session& ses, const Run& run, std::string& name, const strings& list,
                    bool quiet, int16& pos) {
    const int n = run.nss + run.npure;
    bool found = posinlist(name, list, n, pos);
    if (!found && !quiet) {
        std::string w;
        promptstring(ses, "unrecognised name : replace \"" + name + "\" with ", w);
        // A replacement over 22 characters is dropped. An empty answer keeps the original name,
        // which stays unrecognised.
        if (w.size() > 22) {
            putstr(ses, 0, " name too long: name ignored", 1, screenlogmask);
        } else if (!w.empty()) {
            name = w;
            found = posinlist(name, list, n, pos);
            if (!found) putstr(ses, 0, " still a bad name: name ignored", 1, screenlogmask);
        }
    }
    // A name that is never matched reports position 0.
    if (!found) pos = 0;
    return found;
}

namespace {

// The phase choice of `extractem`: omit flags in the combined numbering from an answer list.
void choosephases(Session& ses, Run& run, bemvector& omit) {
    const prectype1& ss = *run.arrays.prec1;
    const prectype0& pure = *run.arrays.prec0;
    const ScriptSettings& sc = run.script;
    const int nph = run.nss + run.npure;
    auto all = std::make_unique<strings>();
    for (int k = 1; k <= run.nss; ++k) (*all)[k] = ss[k].longname;
    for (int k = 1; k <= run.npure; ++k) (*all)[run.nss + k] = pure[k].name;

    auto words = std::make_unique<strings>();
    int16 nwords = 0;
    // All phases are taken for a utility run with no "with" list, or when the list count is 100 or
    // more.
    if ((run.setup.utilityrun && sc.nwithphases == 0) || sc.nwithphases >= 100) {
        for (int k = 1; k <= nph; ++k) (*words)[k] = (*all)[k];
        nwords = narrow16(nph);
    } else if (sc.nwithphases > 0) {
        for (int k = 1; k <= sc.nwithphases; ++k) (*words)[k] = sc.withlist[k];
        nwords = sc.nwithphases;
    } else {
        const bool ems = run.setup.endmembersasked && run.nss == 0;
        promptstrings(ses, ems ? "which end-members" : "which phases", *words, nwords);
    }

    omit.fill(false);
    if (nwords < 2) return;  // a single word keeps every phase
    // With "omit" first, the listed phases are dropped and the rest kept. Otherwise every phase is
    // dropped except those listed: "omit q ky" drops two phases, while "q ky sill" keeps only
    // three. A name that stays unrecognised leaves its phase at that default.
    const bool omitting = (*words)[1] == "omit";
    if (!omitting) omit.fill(true);
    for (int i = omitting ? 2 : 1; i <= nwords; ++i) {
        std::string name = (*words)[i];
        int16 pos = 0;
        if (askreplacename(ses, run, name, *all, false, pos)) omit[pos] = omitting;
    }
}

}  // namespace

void extractem(Session& ses, Run& run, const ExtractemSteps& steps) {
    bemvector omit{};
    // This call omits nothing and only sets the counts and the name list for all phases, which
    // `choosephases` reads through `nss` and `npure`. The second call applies the choice.
    makename(run, omit);
    choosephases(ses, run, omit);
    makename(run, omit);

    // `makeemc` reads columns of c by each name's position in `emnames`, so it must follow pass 2
    // and the second `makename`. Pass 3 and `lsqds` come after it.
    readthermo(ses, run, 2);
    makeemc(run);
    readthermo(ses, run, 3);
    steps.lsqds(ses, run);
    Dataset& ds = run.dataset;

    // These defaults are what a utility run keeps, since the activities step is skipped there.
    ds.emact.fill(1);
    ds.emsda.fill(0);

    prectype1& ss = *run.arrays.prec1;
    prectype0& pure = *run.arrays.prec0;
    const bool utilities = run.setup.utilityrun;
    if (!utilities) {
        steps.activities(ses, run);
        // The question about default uncertainties is asked only when there are no solution
        // phases.
        if (run.nss == 0) {
            promptcontrol(ses, "standard default uncertainties on activities",
                          run.script.defsdaparamscb);
            resetuncertainty(ses, run, run.script.defsdaparamscb == controlboolean::yes);
            setdefaultsda(run);
        }
    }

    // The run's end-members in phase order; a made end-member keeps where it came from.
    icmatrix& c = *run.arrays.c;
    tdmatrix& td = *run.arrays.td;
    emmatrix& cov = *run.arrays.cov;
    const int ncomp = ds.components.ncomp;
    const int nall = ds.nem;
    // Only solution end-members are numbered here. Later positions stay false, so their covariance
    // entries are always kept.
    Fixed1<bool, maxem> excludedat{};  // by the phase-order number of all end-members
    {
        int k = 0;
        for (int p = 1; p <= run.nss; ++p) {
            for (int j = 1; j <= ss[p].nem; ++j) excludedat[++k] = ss[p].em[j].excluded;
        }
    }
    // Each row of `td` gets entries 1 to 25 and 31 from the record, while 26 to 28 are zeroed.
    // Entries 29 and 30 mark where a made end-member came from. End-member 2 of solution phase 3
    // gives 3 and 2, and made pure phase 4 gives 0 and 4.
    auto fill = [&](int k, const icvector& comp, const std::string& name, const tdvector& rtd,
                    const emvector& vec, real td29, real td30) {
        for (int r = 1; r <= ncomp; ++r) c[r][k] = comp[r];
        ds.emnames[k] = name;
        for (int v = 1; v <= 25; ++v) td[k][v] = rtd[v];
        td[k][26] = 0;
        td[k][27] = 0;
        td[k][28] = 0;
        td[k][29] = td29;
        td[k][30] = td30;
        td[k][31] = rtd[31];
        // The covariance row is compacted: entries at excluded positions are skipped and the rest
        // close up.
        int l = 0;
        for (int i = 1; i <= nall; ++i) {
            if (!excludedat[i]) cov[k][++l] = vec[i];
        }
    };
    const bool ds190 = ds.ds190;
    int k = 0;
    for (int p = 1; p <= run.nss; ++p) {
        for (int j = 1; j <= ss[p].nem; ++j) {
            const ssemtype& em = ss[p].em[j];
            if (em.excluded) continue;
            // With the 190-end-member dataset, no end-member is marked as made.
            const bool made = em.nmake != 0 && !ds190;
            fill(++k, em.comp, em.name, em.td, em.vec, made ? p : 0, made ? j : 0);
        }
    }
    for (int p = 1; p <= run.npure; ++p) {
        const ptype0& ph = pure[p];
        const bool made = ph.nmake != 0 && !ds190;
        // A utility run lists a pure phase by its phase name, and any other run by its end-member
        // name.
        fill(++k, ph.comp, utilities ? ph.name : ph.emname, ph.td, ph.vec, 0, made ? p : 0);
    }
    // From here on `nem` counts the run's end-members in phase order rather than the distinct
    // dataset names.
    ds.nem = narrow16(k);
    ds.nrxem = ds.nem;
}

void resetuncertainty(Session& ses, Run& run, bool standard) {
    SdaParams& s = run.sda;
    // A calibration takes precedence over "justrelu".
    if (run.setup.calibration) {
        s.sdafactor = 0.1L;
    } else if (run.script.justrelucb == controlboolean::yes) {
        s.sdafactor = 0;
    } else {
        s.sdafactor = 0.3L;
    }
    s.sdafactorcopy = s.sdafactor;
    s.sdafloor = 0.01L;
    s.sdarelmin = 0.05L;
    // A non-standard request only prints the notice; the standard values above are set regardless.
    if (!standard)
        ses.console.write("**resetting default uncertainty parameters not currently available\n");
}

void setdefaultsda(Run& run) {
    Dataset& ds = run.dataset;
    const SdaParams& p = run.sda;
    // The defaults are worked in single precision.
    const auto factor = static_cast<float>(p.sdafactor);
    const auto floor = static_cast<float>(p.sdafloor);
    const auto relmin = static_cast<float>(p.sdarelmin);
    for (int i = 1; i <= ds.nem; ++i) {
        // An sd beyond single precision is above any default (at most n x 0.3): it is kept as
        // read, for the checks of the activity sds to refuse.
        if (ds.emsda[i] > std::numeric_limits<float>::max()) continue;
        const auto a = static_cast<float>(ds.emact[i]);
        auto s = static_cast<float>(ds.emsda[i]);
        // A site multiplicity of 0 is taken as 1, and a negative sd as 0.
        const float n = ds.nsite[i] == 0 ? 1.0f : static_cast<float>(ds.nsite[i]);
        if (s < 0) s = 0;
        // With "usedefsda" answered "no", the sd stays as read, apart from the clamp at 0.
        if (run.script.usedefsdacb != controlboolean::no) {
            if (a == 1.0f) {
                // A unit activity carries no sd, even when one was read.
                s = 0;
            } else {
                // Worked case with the standard parameters, a = 0.25 and n = 2: x = 0.5. Since x
                // is at least 0.01 / 0.3, sx = 0.3 · 0.5 · 0.5 · 0.5 = 0.0375. Then sx / x =
                // 0.075, which is not below 0.05. The default is 2 · 0.25 · 0.0375 / 0.5 = 0.0375,
                // and s becomes the larger of this and the sd read.
                const float x = std::exp(std::log(a) / n);
                float sx = 0;
                if (factor == 0 || x < floor / factor) {
                    sx = floor;
                } else {
                    sx = factor * (1 - x) * (1 - x) * x;
                }
                if (sx / x < relmin) sx = relmin * x;
                s = std::max(s, n * a * sx / x);
            }
        }
        ds.emsda[i] = s;
    }
}

bool activitysdok(real a, real sd) {
    // Only 0 < a < 1 is checked. For example, a = 1e-7 with sd = 0.5 gives 5e6 and is refused.
    return !(a > 0 && a < 1) || sd / a <= maxsdlna;
}

void checkactivitysds(const Run& run, std::string_view proc) {
    if (!run.setup.activitysd) return;
    const Dataset& ds = run.dataset;
    for (int k = 1; k <= ds.nem; ++k) {
        const real a = ds.emact[k];
        if (activitysdok(a, ds.emsda[k])) continue;
        const std::string& name = ds.emnames[k];
        const std::string what = "sd(a) / a of " + name + " in " + phaseof(run, name);
        const real ratio = ds.emsda[k] / a;
        // A ratio at or beyond `unshownsdlna`, infinite or NaN stops the run without printing the
        // number. Any other refused ratio goes to `checkinput` with its value.
        if (!(ratio < unshownsdlna)) {
            bomb(proc, what + " overflows in \"" + run.ax.filename + "\": " + sdlnarule, yourfault);
        }
        checkinput(false, proc, what, ratio, sdlnarule, run.ax.filename);
    }
}

bool typedactivitysdok(Session& ses, std::string_view name, real a, real sd) {
    if (activitysdok(a, sd)) return true;
    const std::string what = "sd(a) / a of " + std::string(name);
    const real ratio = sd / a;
    // The ratio is shown only when it is below `unshownsdlna`. Otherwise the reason alone is
    // printed and the sd refused.
    if (ratio < unshownsdlna) return typedinputok(ses, false, what, ratio, sdlnarule);
    putstr(ses, 0, what + " overflows: " + sdlnarule, 1, screenmask | logmask);
    return false;
}

}  // namespace qv
