#pragma once
// The dataset of the whole runs' folders, read in-process for the tests that work out an
// equilibrium themselves from its end-members' G.

#include <gtest/gtest.h>

#include <string>

#include "model/dataset.hpp"
#include "model/run.hpp"
#include "support/fakes.hpp"
#include "thermo/gem.hpp"

namespace qv::test {

// Every end-member of the run folder's dataset (qv-ds62.txt), read in-process by the program's
// reader, with `gem` for its Gibbs energy.
struct Dataset62 {
    Dataset62() {
        ts.ses.prefs.dsfilesuffix = "62";
        qv::initglobals(ts.ses, run);
        qv::Dataset& ds = run.dataset;
        qv::readthermo(ts.ses, run, 1);
        for (qv::int16 i = 1; i <= ds.ndsem; ++i) ds.emnames[i] = ds.dsnames[i];
        ds.nem = ds.ndsem;
        ds.nrxem = ds.ndsem;
        qv::readthermo(ts.ses, run, 2);
        qv::readthermo(ts.ses, run, 3);
        gs.dsmode = ds.dsmode;
        gs.ds190 = ds.ds190;
        gs.newspfluid = ds.newspfluid;
    }
    // G (kJ) of end-member `name` at p kbar and t K
    qv::real g(const std::string& name, qv::real p, qv::real t) {
        for (qv::int16 k = 1; k <= run.dataset.nem; ++k) {
            if (run.dataset.emnames[k] == name) {
                return qv::gem(ts.ses, gs, (*run.arrays.td)[k], name, p, t);
            }
        }
        ADD_FAILURE() << "no end-member " << name << " in qv-ds62.txt";
        return 0;
    }
    qv::test::TestSession ts;
    qv::Run run;
    qv::GemSettings gs;
};

}  // namespace qv::test
