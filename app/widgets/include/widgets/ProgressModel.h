#pragma once

// The step lines of a long job: which mark each line carries, its text and whether it is bold.
#include <array>
#include <string>

inline constexpr int kMaxProgressSteps = 26;
inline constexpr char kProgressTitle[] = "Progress";
inline constexpr char kProgressError[] = "Error";
inline constexpr char kCloseWhenDone[] = "Close when done";

enum class StepMark { Done, Running, Failed, Pending };

struct StepLine
{
    bool visible = false; // a step without text draws nothing
    StepMark mark = StepMark::Pending;
    bool bold = false;
    std::string text;
};

class CProgress
{
public:
    // At most kMaxProgressSteps steps.
    explicit CProgress(int stepCount);
    virtual ~CProgress() = default;

    int StepCount() const { return m_nStepCount; }
    // Out-of-range steps are ignored.
    void SetStepText(int step, std::string text);
    // The step's text from the string table the program installs; an unknown id (or no
    // table) empties the step.
    void LoadStepText(int step, unsigned stringId);
    using StringLoader = std::string (*)(unsigned stringId);
    static void SetStringLoader(StringLoader loader);
    void ClearStepTexts();
    void SetCurrentStep(int step) { m_nCurrentStep = step; }
    int CurrentStep() const { return m_nCurrentStep; }
    void SetError(bool error) { m_bError = error; }
    bool Error() const { return m_bError; }

    StepLine Line(int step) const;

private:
    bool m_bError = false;
    int m_nCurrentStep = 0;
    int m_nStepCount = 0;
    std::array<std::string, kMaxProgressSteps> m_strSteps;
};
