/*
 * Sets up a three-driver design worker at 48 kHz whose numeric calls are answered by canned
 * handlers and recorded, so that a test can tell which stages a pass ran and what went into them.
 * A test adds marked measurements and corrections, sets a command level and runs passes; handlers
 * that return their input let the marks be followed through the chain. Stages reports what was
 * recorded since it was last asked, and Settle uses up those reports until a pass adds none.
 * Message boxes and posts to the owner are collected beside the calls.
 */
#pragma once

// A tri-amp speaker design worker on a recording stand-in for Rindle: every function answers
// with results of the right shapes, and the calls it records name the stages that ran.
#include "../../shell/tests/FakePoster.h"
#include "../../shell/tests/StubCalls.h"

#include "design/DesignSpkrProcess.h"
#include "shell/IdFromText.h"
#include "shell/MatrixConvert.h"
#include "shell/MessageSink.h"

#include <numrt/Numrt.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <vector>

// The number fills the last twelve digits in upper-case hexadecimal, so 91 ends in 00000000005B
// and different small numbers give different ids.
inline std::string IdText(int n)
{
    char text[64];
    std::snprintf(text, sizeof text, "{09A5CDEB-2933-4F88-9196-%012X}", n);
    return text;
}

inline GUID IdOf(int n)
{
    GUID id{};
    IdFromText(&id, IdText(n).c_str());
    return id;
}

// Takes 0-based indices, as Marked counts its samples, and adds one because GetAt counts from 1.
inline double At(const CMklArray& a, int row, int col)
{
    return a.GetAt(row + 1, col + 1).re;
}

// Columns of `rows` samples; driver j of marker m holds m*10 + j + 1 at sample 10 (0-based).
inline CMklArray Marked(int marker, int columns = 3, int rows = 2000)
{
    // The data is column-major: with 2000 rows, column 1 of marker 2 has its 22 at index 2010.
    // Rows must exceed 10, or the mark would land outside its own column. Up to ten columns, no
    // two markers share a value.
    std::vector<double> x(static_cast<std::size_t>(rows * columns), 0.0);
    for (int j = 0; j < columns; ++j)
        x[static_cast<std::size_t>(j * rows + 10)] = marker * 10 + j + 1;
    return CMklArray(rows, columns, x.data(), nullptr);
}

class Sink : public IMessageSink
{
public:
    // Registers itself for its lifetime; the destructor leaves no sink set rather than putting
    // back an earlier one.
    Sink() { SetMessageSink(this); }
    ~Sink() { SetMessageSink(nullptr); }
    int ShowMessage(const std::string& text, UINT, UINT) override
    {
        boxes.push_back(text);
        // Stays true once a box has been shown by a thread holding the process lock, so a test can
        // check it after the whole run.
        heldWhileShown =
            heldWhileShown || CDesignSpkrProcess::SpkrProcessLock().IsHeldByCurrentThread();
        return IDOK;
    }
    std::vector<std::string> boxes;
    bool heldWhileShown = false;
};

// What the worker posts to its owner.
class Poster : public FakePoster
{
public:
    explicit Poster(CommandTargetId owner) : m_owner(owner) {}
    std::vector<UINT> Posts() { return PostsTo(m_owner); }

private:
    CommandTargetId m_owner;
};

inline CMklArray Row(std::initializer_list<double> v)
{
    const std::vector<double> values(v);
    return CMklArray(1, static_cast<int>(values.size()), values.data(), nullptr);
}

// Each handler returns its outputs in the order of the function's output list, so the position of
// a value in the vector matters, empty arrays included.
class RecordingRindle : public StubCalls
{
public:
    // Read at the time of the Xoverdesign call, so a test may change it after construction.
    int crossoverRows = 100;

    RecordingRindle()
    {
        using numrt::Array;
        auto same = [](const std::vector<Array>& in) { return std::vector<Array>{in[0]}; };
        handlers["sresample"] = same;
        handlers["alignspeakers"] = [](const std::vector<Array>& in) {
            return std::vector<Array>{in[0], numrt::zeros(1, in[1].toInt())};
        };
        handlers["initpreprocess"] = [](const std::vector<Array>& in) {
            return std::vector<Array>{in[0], Array(1.0), Array()};
        };
        handlers["calcspl"] = [](const std::vector<Array>&) {
            return std::vector<Array>{Array(50.0), Array(1.0)};
        };
        handlers["preprocess"] = same;
        handlers["sscale2"] = [](const std::vector<Array>& in) {
            return std::vector<Array>{in[0], Array(2.0), Array(), Array()};
        };
        // Adds across the columns: Marked(1) with three drivers becomes one column holding 11 + 12
        // + 13 = 36 at sample 10.
        handlers["makefull"] = [](const std::vector<Array>& in) {
            return std::vector<Array>{numrt::sum(in[0], 2)};
        };
        handlers["Xoverdesign"] = [this](const std::vector<Array>& in) {
            // One way more than there are crossover frequencies: the fixture's 300 and 3000 Hz
            // give three. Each filter is a unit impulse at its first sample, which leaves a signal
            // unchanged.
            const int ways = in[0].rows() * in[0].cols() + 1;
            Array filters = numrt::zeros(crossoverRows, ways);
            for (int j = 1; j <= ways; ++j)
                filters(1, j) = Array(1.0);
            return std::vector<Array>{filters, Array(50.0), Array(), numrt::zeros(1, ways),
                                      Array()};
        };
        handlers["initqmagdesire"] = [](const std::vector<Array>&) {
            return std::vector<Array>{numrt::ones(64, 1), Array()};
        };
        handlers["qmagdesire"] = [](const std::vector<Array>&) {
            return std::vector<Array>{numrt::ones(64, 1)};
        };
        handlers["magdesire"] = [](const std::vector<Array>& in) {
            return std::vector<Array>{numrt::ones(64, in[0].cols()), numrt::ones(64, in[0].cols()),
                                      numrt::row({0.001, 0.01}), Array(0.0)};
        };
        handlers["gddesire"] = [](const std::vector<Array>& in) {
            const int cols = in[0].cols();
            Array filters = numrt::zeros(256, cols);
            // Column j has its impulse at row j + 1, a delay of j samples, so the filters can be
            // told apart by where their one sits.
            for (int j = 1; j <= cols; ++j)
                filters(1 + j, j) = Array(1.0);
            std::vector<double> scales;
            // One scale for each group of three columns: six columns give 0.5 and 1.0.
            for (int k = 1; k <= cols / 3; ++k)
                scales.push_back(k * 0.5);
            return std::vector<Array>{filters,
                                      Array(),
                                      Array(0.1),
                                      Array(2.0),
                                      Array(),
                                      Array(96.0),
                                      Array(0.0),
                                      numrt::column(scales),
                                      numrt::ones(1, cols)};
        };
    }

    // The stages that ran since the last call, in order, each named once per run.
    std::vector<std::string> Stages()
    {
        static const std::map<std::string, std::string> marks = {
            {"alignspeakers", "align"}, {"initpreprocess", "init"}, {"preprocess", "smooth"},
            {"makefull", "rescale"},    {"Xoverdesign", "xover"},   {"initqmagdesire", "initq"},
            {"qmagdesire", "qmag"},     {"gddesire", "gd"},         {"fftfilt", "corr"}};
        std::vector<std::string> stages;
        // Calls without a mark, such as sscale2, are skipped and do not end a run: preprocess,
        // sscale2, preprocess gives a single "smooth".
        for (std::size_t k = m_seen; k < records.size(); ++k) {
            const auto it = marks.find(records[k].name);
            if (it != marks.end() && (stages.empty() || stages.back() != it->second))
                stages.push_back(it->second);
        }
        // Moves past everything recorded so far, so a stage is reported to one caller only.
        m_seen = records.size();
        return stages;
    }

private:
    std::size_t m_seen = 0;
};

class SpeakerFixture : public testing::Test
{
protected:
    static constexpr CommandTargetId kOwner = 91;

    SpeakerFixture()
    {
        worker->SetOwner(kOwner);
        worker->SetDriverCount(3);
        worker->SetSampleRate(48000);
        worker->SetCrossoverData(Row({300, 3000}), Row({1, 1}));
        worker->SetCrossoverMethod("lin");
        worker->SetLimitData(Row({20, 200, 20000}), Row({3, 6}), Row({-12, -12}));
        worker->SetLmtSmooth(0.5f);
        worker->SetMaxDelay(3);
        worker->SetMeasSmooth(1);
    }

    CPelmCube* Cube(const CMklArray& data)
    {
        TInstancePtr<CPelmCube> cube(new CPelmCube);
        cube->SetSource(data, 48000);
        // Keeps a reference for the life of the fixture, so the raw pointer returned stays valid.
        cubes.push_back(cube);
        return cube.get();
    }
    int AddMeasurement(int marker)
    {
        return worker->AddSpeaker(Cube(Marked(marker)), kSpeakerMeasurement, 48000, 1.0,
                                  SpeakerSource{IdText(marker), "", 0, 0, 0});
    }
    // The correction has its own id from marker and names, through `of`, the marker of the
    // measurement it belongs to.
    int AddCorrection(int marker, int of)
    {
        return worker->AddSpeaker(Cube(Marked(marker)), kSpeakerCorrection, 48000, 1.0,
                                  SpeakerSource{IdText(marker), IdText(of), 0, 0, 0});
    }
    // Runs passes at the level until one runs no stage.
    void Settle(int level)
    {
        worker->SetCommand(level);
        // Asking for the stages also discards them, so those seen afterwards come from later work.
        // After four passes it returns without reporting that stages still ran.
        for (int k = 0; k < 4; ++k) {
            worker->RunPass();
            if (calls.Stages().empty())
                return;
        }
    }
    // Collects one argument, counted from 0, from each recorded call of the function; those calls
    // must have been made with at least that many inputs.
    std::vector<numrt::Array> Inputs(const std::string& name, std::size_t input)
    {
        std::vector<numrt::Array> out;
        for (const auto& r : calls.Named(name))
            out.push_back(r.inputs[input]);
        return out;
    }

    Poster poster{kOwner};
    Sink sink;
    RecordingRindle calls;
    std::vector<TInstancePtr<CPelmCube>> cubes;
    // Declared last so that it is built after the recorder it is given and destroyed before it.
    TInstancePtr<CDesignSpkrProcess> worker{new CDesignSpkrProcess(calls)};
};
