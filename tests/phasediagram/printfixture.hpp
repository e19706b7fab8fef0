/*
 * Tests build a Printed and a Fixture, hand out.ses() with the fixture's run, pd and st to a
 * printer, and then read each channel's text back from Printed. Printed owns a test session whose
 * channel files are temporary files and closes them when it goes. Fixture fills the phase tables,
 * the calculated-phase list and the current Result so that all of them describe the same point. A
 * test changes only the fields it checks before calling a printer.
 */
#pragma once
// What the printer tests share: a session whose channels write to temporary files, and a solved
// point of garnet, plagioclase, kyanite and quartz with the settings of a univariant P-T line.

#include <cstdio>
#include <memory>
#include <string>

#include "phasediagram/resultprinters.hpp"
#include "phasediagram/results.hpp"
#include "support/fakes.hpp"

namespace qv {

// Channels of the printers: 2 summary, 3 log, 4 detailed results, 6 drawing program, 7 csv,
// 8 second csv, each on a temporary file.
struct Printed {
    Printed() {
        // Bit c of activechannels marks channel c as written; the initial 1 keeps bit 0 set
        // alongside the file channels added below.
        ses().ch.activechannels = 1;
        for (int c : {2, 3, 4, 6, 7, 8}) {
            // The index is cast to size_t because files is indexed by that type.
            ses().ch.files[static_cast<std::size_t>(c)].f = std::tmpfile();
            ses().ch.activechannels |= int32{1} << c;
        }
    }
    // Only entries with an open file are closed, so channels never opened here are skipped.
    ~Printed() {
        for (OutFile& f : ses().ch.files) {
            if (f.f != nullptr) std::fclose(f.f);
        }
    }
    // Copying is deleted because two copies would each close the same FILE pointers in their
    // destructors.
    Printed(const Printed&) = delete;
    Printed& operator=(const Printed&) = delete;

    Session& ses() { return t.ses; }
    std::string screen() const { return t.console.output; }
    // Everything written to channel c so far.
    std::string channel(int c) {
        std::FILE* f = ses().ch.files[static_cast<std::size_t>(c)].f;
        // The flush pushes the printers' buffered writes into the file before it is read. The
        // rewind starts each read at the beginning, so every call returns the whole channel, not
        // just the text added since the last call.
        std::fflush(f);
        std::rewind(f);
        std::string s;
        for (int ch = std::fgetc(f); ch != EOF; ch = std::fgetc(f))
            s.push_back(static_cast<char>(ch));
        return s;
    }
    std::string log() { return channel(3); }
    std::string ic() { return channel(4); }
    std::string vx() { return channel(6); }
    std::string csv() { return channel(7); }
    std::string csv2() { return channel(8); }

    // The session and the console whose output screen() returns.
    test::TestSession t;
};

// A solved point of garnet (three end-members), plagioclase (two), kyanite and quartz at
// 8.5 kbar and 600 degrees C, with the run's settings of a univariant P-T line.
struct Fixture {
    Fixture() {
        // Both phase tables are allocated before anything is written into them. They are indexed
        // from 1, as are the other arrays filled here.
        run.arrays.prec1 = std::make_unique<prectype1>();
        run.arrays.prec0 = std::make_unique<prectype0>();
        prectype1& p1 = *run.arrays.prec1;
        prectype0& p0 = *run.arrays.prec0;
        run.nss = 2;
        run.npure = 2;
        run.nxvars = 5;
        run.nmodevars = 0;
        p1[1].name = "g";
        p1[1].nem = 3;
        p1[1].nvar = 2;
        p1[1].var[1].name = "x(g)";
        p1[1].var[2].name = "z(g)";
        p1[2].name = "pl";
        p1[2].nem = 2;
        p1[2].nvar = 1;
        p1[2].var[1].name = "ca(pl)";
        p1[2].var[1].upper = 2;
        p0[1].name = "ky";
        p0[2].name = "q";
        for (int i = 1; i <= 4; ++i) st.equilphases[i] = true;

        st.xref.calcphaselist = std::make_unique<CalcPhaseList>();
        CalcPhaseList& cp = *st.xref.calcphaselist;
        st.xref.ncalcphases = 4;
        const char* names[] = {"g", "pl", "ky", "q"};
        const char* ems[][3] = {
            {"py", "alm", "gr"}, {"an", "abh", ""}, {"ky", "", ""}, {"q", "", ""}};
        const int nems[] = {3, 2, 1, 1};
        for (int i = 1; i <= 4; ++i) {
            cp[i].name = names[i - 1];
            cp[i].shown = true;
            cp[i].solution = i <= 2;
            // Solutions keep their own index in prec1, while pure phases map into prec0. For
            // example, ky at i = 3 gets index 1, which is p0[1] named "ky".
            cp[i].index = static_cast<int16>(i <= 2 ? i : i - 2);
            cp[i].nem = static_cast<int16>(nems[i - 1]);
            for (int k = 1; k <= nems[i - 1]; ++k) cp[i].emnames[k] = ems[i - 1][k - 1];
        }
        // varpos is the position of a phase's first variable in xnames. Garnet's two variables sit
        // at 3 and 4 after P and T, and plagioclase's single variable sits at 5.
        cp[1].varpos = 3;
        cp[1].varnames[1] = "x(g)";
        cp[1].varnames[2] = "z(g)";
        cp[1].nsf = 3;
        cp[1].sfnames[1] = "xMgX";
        cp[1].sfnames[2] = "xFeX";
        cp[1].sfnames[3] = "xCaX";
        cp[2].varpos = 5;
        cp[2].varnames[1] = "ca(pl)";
        cp[2].nsf = 2;
        cp[2].sfnames[1] = "xCaA";
        cp[2].sfnames[2] = "xNaA";

        const char* xn[] = {"P", "T", "x(g)", "z(g)", "ca(pl)"};
        // T is given in kelvin: 873.15 - 273.15 = 600, which the printers show as 600.00 and
        // 600.000.
        const real xv[] = {8.5L, 873.15L, 0.812345678L, 0.0534L, 0.3L};
        for (int i = 1; i <= 5; ++i) {
            st.xref.xnames[i] = xn[i - 1];
            st.varvalues[i] = xv[i - 1];
            st.varcalculated[i] = true;
        }
        st.varcalculated[2] = false;  // T given, P calculated
        st.varcalculated[5] = false;  // the plagioclase held at an isopleth value
        st.nlestatus.convmark = "ef";
        st.nlestatus.nleiter = 4;
        // With moreprec this condition number appears in the table header as 12346.
        st.nlestatus.jaccond = 12345.678L;
        st.ngood = 1;
        st.repeatheader = false;

        Result& r = st.cur;
        r.p = 8.5L;
        r.t = 873.15L;
        r.variance = 1;
        r.runvariance = 1;
        r.ncomp = 4;
        r.nbulkcomp = 4;
        const char* comps[] = {"SiO2", "Al2O3", "CaO", "FeO"};
        for (int c = 1; c <= 4; ++c) {
            r.compnames[c] = comps[c - 1];
            r.compused[c] = true;
        }
        r.nbulk = 1;
        r.nphases = 4;
        for (int i = 1; i <= 4; ++i) {
            ResultPhase& ph = r.ph[i];
            ph.name = names[i - 1];
            ph.solution = i <= 2;
            ph.table = static_cast<int16>(i <= 2 ? i : i - 2);
            ph.nem = static_cast<int16>(nems[i - 1]);
            // mode[1] stays -1 unless a test sets it. act[1] = 1 remains only for ky and q,
            // because emrows overwrites the activities of the solutions.
            ph.mode[1] = -1;
            ph.act[1] = 1;
        }
        r.ph[1].varpos = 3;
        r.ph[1].x[1] = 0.812345678L;
        r.ph[1].x[2] = 0.0534L;
        r.ph[2].varpos = 5;
        r.ph[2].x[1] = 0.3L;
        // The end-members of the solutions: proportion (and site fraction), ideal activity,
        // activity coefficient, activity, G and RT ln a.
        const struct {
            int phase, em;
            real prop, idealact, gamma, act, gem, rtlna;
        } emrows[] = {
            {1, 1, 0.17747L, 0.0055897L, 1.2L, 0.0067076L, -6549.4321L, -36.25L},
            {1, 2, 0.76922L, 0.45514L, 1.01L, 0.45969L, -5419.87654321L, -5.6398L},
            {1, 3, 0.0534L, 0.00015228L, 2.5L, 0.0003807L, -6979.5L, -57.1L},
            {2, 1, 0.3L, 0.3L, 1.5L, 0.45L, -4513.2L, -5.79L},
            {2, 2, 0.7L, 0.7L, 1.1L, 0.77L, -4070.1L, -1.89L},
        };
        for (const auto& e : emrows) {
            ResultPhase& ph = r.ph[e.phase];
            // The site fraction and the proportion get the same value, which is why both report
            // sections show 0.17747 for py.
            ph.sf[e.em] = e.prop;
            ph.p[e.em] = e.prop;
            ph.idealact[e.em] = e.idealact;
            ph.gamma[e.em] = e.gamma;
            ph.act[e.em] = e.act;
            ph.props.gem[e.em] = e.gem;
            ph.props.rtlna[e.em] = e.rtlna;
        }
        // The oxides of each phase (SiO2, Al2O3, CaO, FeO; the rest 0) and its properties.
        const struct {
            std::vector<real> comp;
            real g, h, s, v, density;
        } phases[] = {
            {{3, 1, 0.1602L, 2.30766L}, -5272.123456L, -4981.5L, 0.33314L, 11.6543L, 4.1234L},
            {{2.7L, 1.3L, 0.3L}, -4200.5L, -3950.25L, 0.2871L, 10.0523L, 2.6789L},
            {{1, 1}, -2722.7L, -2553.1L, 0.2043L, 4.414L, 3.6714L},
            {{1}, -986.31L, -874.02L, 0.1265L, 2.3525L, 2.554L},
        };
        for (int i = 1; i <= 4; ++i) {
            const auto& row = phases[i - 1];
            ResultPhase& ph = r.ph[i];
            for (std::size_t c = 0; c < row.comp.size(); ++c) {
                // Oxides are stored from index 1, and a short vector leaves the later components
                // untouched.
                ph.comp[static_cast<int>(c + 1)] = row.comp[c];
            }
            ph.props.g = row.g;
            ph.props.h = row.h;
            ph.props.s = row.s;
            ph.props.v = row.v;
            ph.props.density = row.density;
        }
        // Index 1 is the first bulk point. These values feed the "sys" report row and the G to rho
        // columns of the drawing and csv rows.
        r.sys.g[1] = -13181.6L;
        r.sys.h[1] = -12358.9L;
        r.sys.s[1] = 0.95L;
        r.sys.v[1] = 28.47L;
        r.sys.density[1] = 3.5127L;
    }

    // An 80-character page makes the result table split wide variable lists into column blocks.
    void ses_pagewidth(Printed& out) const { out.ses().ch.pagewidth = 80; }

    // The three objects are passed together to every printer.
    Run run;
    PdRun pd;
    SolveState st;
};

}  // namespace qv
