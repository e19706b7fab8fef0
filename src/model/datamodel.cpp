/*
 * Fills the component table from one static row per component, copying each row's element name,
 * oxide name, oxide mass, cations and oxygens per oxide, and listing order into parallel arrays at
 * the same index.
 */
#include "model/datamodel.hpp"

namespace qv {

void fillcomponenttable(ComponentTable& t) {
    struct Row {
        const char* element;
        const char* oxide;
        real mass;
        // Cations and oxygens per formula unit of the oxide; Al2O3, for example, gives 2 and 3.
        int16 cations;
        int16 oxygens;
        // Rank in a system's component listing: H2O is listed first (1), then CO2 (2), then SiO2
        // (3).
        int16 order;
    };
    // Oxygen (10) stands as a component of its own; "e" (14) is the charge component, two
    // electrons per O2-.
    static const Row rows[maxcomp] = {
        {"Si", "SiO2", 60.0848L, 1, 2, 3},    {"Ti", "TiO2", 79.8988L, 1, 2, 10},
        {"Al", "Al2O3", 101.96128L, 2, 3, 4}, {"Fe", "FeO", 71.8464L, 1, 1, 7},
        {"Mg", "MgO", 40.3044L, 1, 1, 6},     {"Mn", "MnO", 70.9374L, 1, 1, 11},
        {"Ca", "CaO", 56.0794L, 1, 1, 5},     {"Na", "Na2O", 61.97894L, 2, 1, 9},
        {"K", "K2O", 94.1954L, 2, 1, 8},      {"O", "O", 16.0L, 0, 1, 12},
        {"H", "H2O", 18.0152L, 2, 1, 1},      {"C", "CO2", 44.0098L, 1, 2, 2},
        {"Cl", "Cl2O", 86.9L, 2, 1, 13},      {"e", "O2-", 16.0L, 2, 1, 15},
        {"Ni", "NiO", 74.7094L, 1, 1, 16},    {"Zr", "ZrO2", 123.2188L, 1, 2, 17},
        {"S", "SO2", 64.0582L, 1, 2, 14},     {"Cu", "CuO", 79.546L, 1, 1, 18},
        {"Cr", "Cr2O3", 151.9902L, 2, 3, 19}, {"F", "F2O", 53.996L, 2, 1, 20},
        {"P", "P2O5", 283.889L, 2, 5, 21},    {"Ba", "BaO", 153.3394L, 1, 1, 22},
        {"Li", "Li2O", 29.8814L, 2, 1, 23},   {"Rb", "Rb2O", 186.935L, 2, 1, 24},
        {"Sr", "SrO", 103.6194L, 1, 1, 25},   {"Zn", "ZnO", 81.3794L, 1, 1, 26},
    };
    // Array row k-1 goes to slot k, so slots 1 to maxcomp are filled and slot 0 is never written
    // here; O, the tenth row, lands at slot 10, which is oxygenelement.
    for (int k = 1; k <= maxcomp; ++k) {
        const Row& r = rows[k - 1];
        t.elementnames[k] = r.element;
        t.oxidenames[k] = r.oxide;
        t.oxidemass[k] = r.mass;
        t.cationsperoxide[k] = r.cations;
        t.oxygensperoxide[k] = r.oxygens;
        t.oxideorder[k] = r.order;
    }
}

}  // namespace qv
