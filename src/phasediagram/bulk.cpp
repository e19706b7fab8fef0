/*
 * Decides which system components make up the bulk of a run, interpolates bulk compositions along
 * the run's range and writes a bulk as a line that pastes back into a script. `setter` runs first,
 * since `bulkat` reads the `nuvleft` it counts.
 */
#include "phasediagram/bulk.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/fatal.hpp"
#include "textio/channels.hpp"
#include "textio/numfmt.hpp"

namespace qv {

void setter(Run& run, bool xco2varon, bool& compatrowon, BulkState& bulk) {
    const ScriptSettings& sc = run.script;
    const SystemComponents& comps = run.dataset.components;
    // Every system component starts in the bulk; entries past ncomp are set false.
    for (int c = 1; c <= maxcomp; ++c) bulk.reducedcomp[c] = c <= comps.ncomp;
    if (sc.nlna > 0 || sc.nmu > 0 || xco2varon) compatrowon = false;
    auto position = [&](const std::string& name) {
        for (int c = 1; c <= comps.ncomp; ++c) {
            if (comps.compnames[c] == name) return c;
        }
        return 0;
    };
    // H2O and CO2 are dropped only if the system has them; a missing fluid is ignored.
    if (xco2varon) {
        for (const char* fluid : {"H2O", "CO2"}) {
            const int c = position(fluid);
            if (c > 0) bulk.reducedcomp[c] = false;
        }
    }
    for (int i = 1; i <= sc.nlna; ++i) {
        const int c = position(sc.lna[i].name);
        // An ln a variable must name a system component, while a mu variable naming none is
        // skipped below.
        if (c == 0) bomb("setter", "setting non-oxide lna not implemented", yourfault);
        bulk.reducedcomp[c] = false;
    }
    for (int i = 1; i <= sc.nmu; ++i) {
        const int c = position(sc.mu[i].name);
        if (c > 0) bulk.reducedcomp[c] = false;
    }
    // `compkept` mirrors the bulk flags and `nuvleft` counts them: 10 components with one ln a
    // variable give 9.
    bulk.nuvleft = 0;
    for (int c = 1; c <= comps.ncomp; ++c) {
        run.compkept[c] = bulk.reducedcomp[c];
        if (bulk.reducedcomp[c]) ++bulk.nuvleft;
    }
}

cvector bulkat(const BulkState& bulk, real w) {
    cvector b{};
    for (int c = 1; c <= bulk.nuvleft; ++c) {
        // Linear between the ends, then percent to fraction: start 40, end 60 and w 0.25 give (30
        // + 15) / 100 = 0.45.
        b[c] = ((1 - w) * bulk.bulkstart[c] + w * bulk.bulkend[c]) / 100;
    }
    return b;
}

std::string bulkscriptline(const cvector& fractions, int16 n) {
    std::string line = "% bulk                 ";
    for (int c = 1; c <= n; ++c) {
        const real x = 100 * fractions[c];
        if (!std::isfinite(x)) addreal(4, true, 12, line, x);  // stops the run
        // When `readbacktext` gives no text, the plain 4-decimal form is used.
        const std::string text =
            readbacktext(4, true, x, zerobulkamount, std::numeric_limits<real>::infinity())
                .value_or(realfixstr(4, true, x));
        // a blank before every amount, however long
        addstr(text, std::max(12, static_cast<int>(text.size()) + 1), line);
    }
    return line;
}

}  // namespace qv
