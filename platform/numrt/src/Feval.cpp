/*
 * Calls functions by name with a variable number of inputs and outputs. feval looks in the
 * thread's current local table, then in a process-wide registry, and finally turns to callModule,
 * which loads a shared library and fetches its mexFunction. These routes meet in callEntry, which
 * hands raw pointer arrays to the entry and takes the results back through Slots. The registry and
 * the module cache each have their own mutex.
 */
#include "numrt/Feval.h"

#include "numrt/Error.h"
#include "numrt/Strings.h"
#include "win/Module.h"

#include <filesystem>

#include <map>
#include <memory>
#include <mutex>
#include <type_traits>

namespace numrt {

namespace {

using ModuleEntry = void (*)(int nlhs, Array* plhs[], int nrhs, const Array* prhs[]);

// Owns the result slots of one call: whatever the callee put there is freed on every path.
class Slots
{
public:
    // Slots start out null, which lets take() tell an output the callee never assigned from one it
    // did.
    explicit Slots(int count) : slots_(static_cast<std::size_t>(count), nullptr) {}
    ~Slots()
    {
        // Results are released with delete, so an entry must create them with new, as mlxUpper
        // does.
        for (Array* a : slots_)
            delete a;
    }
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;

    Array** data() { return slots_.data(); }
    // Moves the contents out but keeps the pointers, so the destructor still frees the emptied
    // objects. A slot left null comes back as a default Array.
    std::vector<Array> take(int count)
    {
        std::vector<Array> out(static_cast<std::size_t>(count));
        for (int k = 0; k < count && k < static_cast<int>(slots_.size()); ++k) {
            if (slots_[k])
                out[k] = std::move(*slots_[k]);
        }
        return out;
    }

private:
    std::vector<Array*> slots_;
};

std::vector<Array> callEntry(ModuleEntry entry, int nargout, const std::vector<Array>& inputs)
{
    // An entry may write plhs[0] even when no output is requested, as mlxUpper does, so there is
    // at least one slot. With nargout 0 the entry still receives 0, yet the returned vector has
    // one element.
    const int slots = std::max(nargout, 1);
    Slots plhs(slots);
    std::vector<const Array*> prhs;
    prhs.reserve(inputs.size());
    // The pointers are borrowed from inputs, which stays alive until the entry returns; nothing
    // here frees them.
    for (const Array& a : inputs)
        prhs.push_back(&a);
    entry(nargout, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
    return plhs.take(slots);
}

void mlxUpper(int, Array* plhs[], int nrhs, const Array* prhs[])
{
    if (nrhs != 1)
        error(nrhs < 1 ? "Not enough input arguments." : "Too many input arguments.");
    plhs[0] = new Array(upper(*prhs[0]));
}

void mlxLower(int, Array* plhs[], int nrhs, const Array* prhs[])
{
    if (nrhs != 1)
        error(nrhs < 1 ? "Not enough input arguments." : "Too many input arguments.");
    plhs[0] = new Array(lower(*prhs[0]));
}

class Registry
{
public:
    Registry()
    {
        functions_["upper"] = {"upper", mlxUpper, 1, 1, nullptr};
        functions_["lower"] = {"lower", mlxLower, 1, 1, nullptr};
    }

    void add(const FunctionTable& table)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A name already present is overwritten, including the built-in upper and lower.
        for (const FunctionEntry& e : table.entries())
            functions_[e.name] = e;
    }

    void remove(const FunctionTable& table)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Matching is by name alone, whichever table supplied the current entry.
        for (const FunctionEntry& e : table.entries())
            functions_.erase(e.name);
    }

    // Copies the entry out under the lock, so the caller's copy stays usable when another thread
    // removes or replaces the original.
    bool find(std::string_view name, FunctionEntry* out)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = functions_.find(std::string(name));
        if (it == functions_.end())
            return false;
        *out = it->second;
        return true;
    }

private:
    std::mutex mutex_;
    std::map<std::string, FunctionEntry> functions_;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// The entry found last for a name, kept per thread so that findFunction can hand out a pointer.
FunctionEntry& lastFound()
{
    thread_local FunctionEntry e;
    return e;
}

// Accepts 1 to 63 ASCII letters, digits and underscores. Separators and dots are refused because
// the name becomes part of a file path: "my_fft2" passes, "../x" does not.
bool plainName(std::string_view name)
{
    if (name.empty() || name.size() > 63)
        return false;
    for (char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

class Modules
{
public:
    ModuleEntry load(std::string_view name)
    {
        if (!plainName(name))
            error("Invalid extension module name '" + std::string(name) + "'.");
        // Held across the whole load, so two threads asking for the same new module load it once
        // and the second finds it in the map.
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string key(name);
        if (const auto it = loaded_.find(key); it != loaded_.end())
            return it->second.entry;
        CModule module;
        if (!module.Load(key)) {
            // Tells a library that is present but fails to load, where the loader's text helps,
            // from a name that matches nothing.
            if (std::filesystem::exists(moduleFolder() + "/" + key + ".so"))
                error("The extension module '" + key +
                      "' could not be loaded: " + module.GetLastErrorText());
            error("Undefined function or extension module '" + key + "'.");
        }
        auto entry = module.GetProc<std::remove_pointer_t<ModuleEntry>>("mexFunction");
        if (!entry)
            error("The extension module '" + key + "' has no mexFunction entry point.");
        // Reached only once the entry point is found, so a failed attempt leaves nothing in the
        // map and the next call tries again.
        loaded_.emplace(key, LoadedModule{std::move(module), entry});
        return entry;
    }

private:
    struct LoadedModule
    {
        CModule module; // kept loaded for the life of the process
        ModuleEntry entry;
    };

    std::mutex mutex_;
    std::map<std::string, LoadedModule> loaded_;
};

Modules& modules()
{
    static Modules m;
    return m;
}

} // namespace

FunctionTable::FunctionTable(std::initializer_list<FunctionEntry> entries)
{
    for (const FunctionEntry& e : entries)
        add(e);
}

// An entry with a known name is replaced where it stands, so names stay unique and the table keeps
// its order.
void FunctionTable::add(FunctionEntry entry)
{
    for (FunctionEntry& e : entries_) {
        if (e.name == entry.name) {
            e = std::move(entry);
            return;
        }
    }
    entries_.push_back(std::move(entry));
}

const FunctionEntry* FunctionTable::find(std::string_view name) const
{
    for (const FunctionEntry& e : entries_) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

// A negative declared count means no limit. With declaredInputs 2, nrhs 3 raises the error and
// nrhs 1 passes, since too few arguments are not checked here. Outputs are tested before inputs.
void checkCallCounts(std::string_view name, int line, int declaredOutputs, int declaredInputs,
                     int nlhs, int nrhs)
{
    const auto fail = [&](const char* what, int declared) {
        const std::string n(name);
        error("Run-time Error: File: " + n + " Line: " + std::to_string(line) +
              " Column: 1 The function \"" + n + "\" was called with more than the declared " +
              "number of " + what + " (" + std::to_string(declared) + ").");
    };
    if (declaredOutputs >= 0 && nlhs > declaredOutputs)
        fail("outputs", declaredOutputs);
    if (declaredInputs >= 0 && nrhs > declaredInputs)
        fail("inputs", declaredInputs);
}

void registerFunctions(const FunctionTable& table)
{
    registry().add(table);
}
void unregisterFunctions(const FunctionTable& table)
{
    registry().remove(table);
}

// Local functions hide registered ones of the same name. A registry hit points into the thread's
// single slot, so the next registry hit on that thread overwrites it; copy what must last longer.
const FunctionEntry* findFunction(std::string_view name)
{
    if (const FunctionTable* locals = currentLocalFunctions()) {
        if (const FunctionEntry* e = locals->find(name))
            return e;
    }
    FunctionEntry& slot = lastFound();
    return registry().find(name, &slot) ? &slot : nullptr;
}

std::vector<Array> feval(std::string_view name, int nargout, const std::vector<Array>& inputs)
{
    if (nargout < 0)
        error("The number of outputs must not be negative.");
    if (const FunctionEntry* e = findFunction(name)) {
        // A known name without an entry point stops here instead of being tried as a module.
        if (!e->entry)
            error("The function '" + std::string(name) + "' has no entry point.");
        // The entry pointer is passed by value, so a callee that calls feval again may overwrite
        // the slot behind e without harm.
        return callEntry(e->entry, nargout, inputs);
    }
    return callModule(name, nargout, inputs);
}

std::vector<Array> callModule(std::string_view name, int nargout, const std::vector<Array>& inputs)
{
    if (nargout < 0)
        error("The number of outputs must not be negative.");
    // Goes straight to the module cache, so a local or registered function of the same name is not
    // considered.
    return callEntry(modules().load(name), nargout, inputs);
}

std::string moduleFolder()
{
    // Never the working directory: the folder the suite's libraries and plug-ins live in.
    const std::string folder = GetModuleFolder();
    if (folder.empty())
        error("The module folder cannot be determined.");
    return folder;
}

} // namespace numrt
