/*
 * Runs the conversion, table, activity and end-member-list utilities. The first three share a
 * set-up of dataset header, a-x phases, end-members and special phases before their own work. The
 * end-member list does no such set-up and leaves all reading to listsystem. tabledriver picks its
 * table the way doutilities picks a utility: from the script when the code is in range, else from
 * a menu.
 */
#include "utilities/utilitytasks.hpp"

#include <string>

#include "base/fatal.hpp"
#include "model/axreader.hpp"
#include "model/dataset.hpp"
#include "model/emchoice.hpp"
#include "model/special.hpp"
#include "solver/lsqds.hpp"
#include "textio/channels.hpp"
#include "textio/numfmt.hpp"
#include "textio/prompts.hpp"
#include "textio/words.hpp"
#include "utilities/analyses.hpp"
#include "utilities/emlist.hpp"
#include "utilities/tables.hpp"

namespace qv {
namespace {

// Table codes run 0 to this; the default branch of the switch is reached only by code 4.
constexpr int16 maxtablecode = 4;

// The set-up every table and conversion utility shares: the dataset's header, the phases of
// the a-x file, the run's phases and end-members, and the special end-members.
void utilitysetup(Session& ses, Run& run) {
    readthermo(ses, run, 1);
    setupphases(ses, run);
    extractem(ses, run, extractem_steps());
    setspecialphases(run);
}

}  // namespace

void conversions(Session& ses, Run& run) {
    // Stops before any set-up unless the script's bulkconvflag is 1 or more; the bulk analyses are
    // converted before the minerals.
    if (run.script.bulkconvflag < 1) bomb("conversions", "no converting to be done?", yourfault);
    utilitysetup(ses, run);
    bulkcalc(ses, run);
    mineralcalc(ses, run);
}

void tabledriver(Session& ses, Run& run) {
    utilitysetup(ses, run);
    int16 code = run.script.tablecode;
    // A script table code outside 0 to 4 brings up the menu, and the checks after it leave code
    // within range.
    if (code < 0 || code > maxtablecode) {
        putstr(ses, 1, "table code:", 1, screenlogmask);
        for (const char* line :
             {"     0 = end-member thermo", "     1 = RT ln f(H2O) and RT ln f(CO2)",
              "     2 = other fugacities", "     3 = V(H2O) and V(CO2)",
              "     4 = linearised reaction thermo"}) {
            putstr(ses, 0, line, 1, screenlogmask);
        }
        const std::string bound = ", between 0 and " + realstr(maxtablecode);
        if (!promptoptionalinteger(ses, "table code", code)) {
            bomb("tabledriver", "integer needed (1)" + bound, yourfault);
        }
        if (code < 0 || code > maxtablecode) {
            bomb("tabledriver", "integer needed (2)" + bound, yourfault);
        }
    }
    switch (code) {
        case 0: emthermotable(ses, run); break;
        case 1: fugtable(ses, run); break;
        case 2: otherfugtable(ses, run); break;
        case 3: voltable(ses, run); break;
        default: rthermo(ses, run); break;
    }
}

void acalc(Session& ses, Run& run) {
    utilitysetup(ses, run);
    activitiesfrommu(ses, run);
}

void domakelist(Session& ses, Run& run) {
    // There is no utilitysetup here, because listsystem reads the dataset itself in its two
    // readthermo stages.
    listsystem(ses, run);
}

}  // namespace qv
