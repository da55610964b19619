#include "presets/ProcessorPresetManager.h"

#include "presets/PresetBox.h"
#include "processor/OrvanelAudioProcessor.h"
#include "processor/StateBlock.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

// Only a regular file is read, in one bounded read: a folder opens for reading on Linux and never
// ends, a pipe blocks, and a file may grow between the check and the read. Nothing when the file
// cannot be read at all; a file beyond the cap gives no bytes, which no state block is.
std::optional<juce::MemoryBlock> readPresetBytes (const juce::File& file)
{
    std::error_code error;

    if (! std::filesystem::is_regular_file (toPath (file), error) || error)
        return std::nullopt;

    juce::FileInputStream input (file);

    if (! input.openedOk())
        return std::nullopt;

    juce::MemoryBlock bytes;

    if (file.getSize() <= (juce::int64) StateBlock::maxBytes)
        input.readIntoMemoryBlock (bytes, (ssize_t) StateBlock::maxBytes + 1);

    if (bytes.getSize() > StateBlock::maxBytes)
        bytes.reset();

    return bytes;
}

using SaveStep = ProcessorPresetManager::SaveStep;
using SaveFault = std::function<bool (SaveStep)>;

bool failsAt (const SaveFault& fault, SaveStep step)
{
    return fault != nullptr && fault (step);
}

constexpr const char* temporaryPrefix = ".veltmoor-";
constexpr const char* temporarySuffix = ".saving";
constexpr int temporaryHexDigits = 16;

// A sibling to write first, named without the preset's name: any name that fits the file system
// can then be saved. It does not end in the preset extension, so a scan never lists it.
juce::File temporarySibling (const juce::File& folder)
{
    // Unique within the process; the random part keeps other processes' saves apart.
    static const auto instance = (juce::uint32) std::random_device()();
    static std::atomic<juce::uint32> counter { 0 };

    return folder.getChildFile (temporaryPrefix + juce::String::toHexString ((juce::int64) instance).paddedLeft ('0', 8)
                                + juce::String::toHexString ((juce::int64) counter++).paddedLeft ('0', 8) + temporarySuffix);
}

#if JUCE_WINDOWS
bool writeAll (HANDLE handle, const void* data, size_t size)
{
    auto* next = static_cast<const char*> (data);

    while (size > 0)
    {
        DWORD count = 0;

        if (! WriteFile (handle, next, (DWORD) juce::jmin (size, (size_t) 1 << 30), &count, nullptr) || count == 0)
            return false;

        next += count;
        size -= count;
    }

    return true;
}

// Writes a sibling, flushes it to the disk and moves it over the preset in one step, so a failed
// write or a refused move (another program holding the preset open) leaves the old file as it was.
// MoveFileEx rather than ReplaceFile: ReplaceFile can fail halfway with the old file already gone.
bool writeReplacing (const juce::File& file, const juce::MemoryBlock& bytes, const SaveFault& fault)
{
    const auto attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());

    // A folder of that name is never replaced, nor a file marked read-only or that the user may
    // not write (a move over it could still succeed where deleting is allowed).
    if (attributes != INVALID_FILE_ATTRIBUTES
        && ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0 || ! file.hasWriteAccess()))
        return false;

    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory())
        return false;

    juce::File temporary;
    auto handle = INVALID_HANDLE_VALUE;

    for (int attempt = 0; attempt < 16 && handle == INVALID_HANDLE_VALUE; ++attempt)
    {
        temporary = temporarySibling (folder);
        handle = CreateFileW (temporary.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);

        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }

    if (handle == INVALID_HANDLE_VALUE)
        return false;

    auto written = failsAt (fault, SaveStep::write) ? (writeAll (handle, bytes.getData(), bytes.getSize() / 2), false)
                                                    : writeAll (handle, bytes.getData(), bytes.getSize());

    // Closing alone leaves the data in the cache; the move must not land before it.
    written = written && ! failsAt (fault, SaveStep::syncFile) && FlushFileBuffers (handle);
    written = CloseHandle (handle) && written;

    if (written && ! failsAt (fault, SaveStep::replace)
        && MoveFileExW (temporary.getFullPathName().toWideCharPointer(), file.getFullPathName().toWideCharPointer(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;

    DeleteFileW (temporary.getFullPathName().toWideCharPointer());
    return false;
}
#else
// A file without any write permission counts as read-only for root too: someone marked it so,
// and a preset library has no business overriding that. The effective user is the one that
// writes, so it is the one asked (access(2) would ask the real one).
bool mayReplace (const juce::File& file, const struct stat& info)
{
    return (info.st_mode & 0222) != 0
           && ::faccessat (AT_FDCWD, file.getFullPathName().toRawUTF8(), W_OK, AT_EACCESS) == 0;
}

bool writeAll (int fd, const void* data, size_t size)
{
    auto* next = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto count = ::write (fd, next, size);

        if (count < 0 && errno == EINTR)
            continue;

        if (count <= 0)
            return false;

        next += count;
        size -= (size_t) count;
    }

    return true;
}

// A link is saved through: the file it names is replaced and the link stays. Chains are followed,
// and a link to a file that is not there yet creates that file. Nothing for a loop of links.
std::optional<juce::File> followLinks (juce::File file)
{
    for (int depth = 0; depth < 40; ++depth)
    {
        struct stat info {};

        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return file;

        char target[4096];
        const auto length = ::readlink (file.getFullPathName().toRawUTF8(), target, sizeof (target));

        if (length <= 0 || (size_t) length >= sizeof (target))
            return std::nullopt;

        // The folder part is resolved as the system resolves it: a relative target counts from the
        // link's real folder, and ".." after a linked folder leaves the folder linked to.
        auto next = std::filesystem::u8path (std::string (target, (size_t) length));

        if (next.is_relative())
            next = toPath (file.getParentDirectory()) / next;

        const auto name = next.filename();

        if (name.empty() || name == "." || name == "..")
            return std::nullopt;

        std::error_code error;
        const auto folder = std::filesystem::canonical (next.parent_path(), error);

        if (error)
            return std::nullopt;

        file = juce::File (juce::String (juce::CharPointer_UTF8 ((folder / name).u8string().c_str())));
    }

    return std::nullopt;
}

// Without this a power cut after the rename may bring back the folder as it was before it.
bool syncFolder (const juce::File& folder)
{
    const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const auto synced = ::fsync (fd) == 0;
    return ::close (fd) == 0 && synced;
}

// Writes a sibling first and moves it into place, so a failed write never costs the old preset.
// A replaced file keeps its owner (where we may set it) and its permissions.
bool writeReplacing (const juce::File& requested, const juce::MemoryBlock& bytes, const SaveFault& fault)
{
    const auto resolved = followLinks (requested);

    if (! resolved.has_value())
        return false;

    const auto& file = *resolved;

    // A folder of that name is never replaced, empty or not.
    if (file.exists() && ! file.existsAsFile())
        return false;

    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory())
        return false;

    struct stat existing {};
    const auto replacing = ::stat (file.getFullPathName().toRawUTF8(), &existing) == 0;

    if (replacing && ! mayReplace (file, existing))
        return false;

    juce::File temporary;
    auto fd = -1;

    // A new file gets the usual mode (the umask applies); a replacement starts private.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temporary = temporarySibling (folder);
        fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     replacing ? 0600 : 0666);

        if (fd < 0 && errno != EEXIST)
            return false;
    }

    if (fd < 0)
        return false;

    auto written = failsAt (fault, SaveStep::write) ? (writeAll (fd, bytes.getData(), bytes.getSize() / 2), false)
                                                    : writeAll (fd, bytes.getData(), bytes.getSize());

    if (written && replacing)
    {
        // The owner first: giving a file away clears its set-id bits, which the mode then restores.
        // Only root may give a file away; anyone else keeps their own.
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
        {
            [[maybe_unused]] const auto ignored = ::fchown (fd, existing.st_uid, existing.st_gid);
        }

        written = ::fchmod (fd, existing.st_mode & 07777) == 0;
    }

    written = written && ! failsAt (fault, SaveStep::syncFile) && ::fsync (fd) == 0;
    written = ::close (fd) == 0 && written;

    if (written && ! failsAt (fault, SaveStep::replace)
        && ::rename (temporary.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0)
    {
        // The new file is in place either way; a save whose name may not survive a power cut is
        // not claimed as done.
        return ! failsAt (fault, SaveStep::syncFolder) && syncFolder (folder);
    }

    ::unlink (temporary.getFullPathName().toRawUTF8());
    return false;
}
#endif

// Whether loading the preset would leave every parameter as it is now: the values are compared as
// the parameters would take them (clamped and snapped to their steps).
bool holdsCurrentSettings (const juce::ValueTree& preset, juce::AudioProcessorValueTreeState& state)
{
    static const juce::Identifier idId { "id" }, valueId { "value" };

    for (const auto& child : preset)
    {
        auto* parameter = state.getParameter (child[idId].toString());

        if (parameter == nullptr)
            continue;

        // A child without a value resets its parameter; a non-finite one leaves it.
        const auto stored = child.hasProperty (valueId) ? (float) (double) child[valueId]
                                                        : parameter->convertFrom0to1 (parameter->getDefaultValue());

        if (! std::isfinite (stored))
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto step = range.interval > 0.0f ? range.interval : (range.end - range.start) * 1.0e-6f;
        const auto current = state.getRawParameterValue (child[idId].toString())->load();

        if (std::abs (range.snapToLegalValue (stored) - range.snapToLegalValue (current)) >= 0.5f * step)
            return false;
    }

    return true;
}

void setPresetProperty (juce::ValueTree& state, const juce::Identifier& id, const juce::var& value,
                        juce::ValueTree::Listener* listenerToExclude)
{
    if (listenerToExclude != nullptr)
        state.setPropertyExcludingListener (listenerToExclude, id, value, nullptr);
    else
        state.setProperty (id, value, nullptr);
}

// A preset property as it was before a save, absent or not, so a failed save can put it back.
struct SavedProperty
{
    SavedProperty (const juce::ValueTree& state, const juce::Identifier& propertyId)
        : id (propertyId), existed (state.hasProperty (propertyId)), value (state[propertyId])
    {
    }

    void restore (juce::ValueTree& state, juce::ValueTree::Listener* listenerToExclude) const
    {
        if (existed)
            setPresetProperty (state, id, value, listenerToExclude);
        else
            state.removeProperty (id, nullptr);
    }

    juce::Identifier id;
    bool existed;
    juce::var value;
};
} // namespace

ProcessorPresetManager::ProcessorPresetManager (OrvanelAudioProcessor& p,
                                                juce::AudioProcessorValueTreeState& state,
                                                juce::File folder,
                                                juce::String extension)
    : processor (p),
      valueTreeState (state),
      presetFolder (folder),
      presetExtension (extension),
      fileDialogs (std::make_unique<NativePresetFileDialogs>())
{
    if (! presetFolder.exists())
        presetFolder.createDirectory();

    {
        const juce::ScopedLock lock (getStateLock());
        valueTreeState.state.setProperty (currentPresetId, "Default", nullptr);
        valueTreeState.state.setProperty (presetModifiedId, false, nullptr);
    }

    ensureDefaultPreset();
}

ProcessorPresetManager::~ProcessorPresetManager() = default;

juce::CriticalSection& ProcessorPresetManager::getStateLock() const noexcept
{
    return processor.getStateLock();
}

// The dialogs run without the state lock: a host's state call must never wait for a user.
void ProcessorPresetManager::savePreset (juce::ValueTree::Listener* listenerToExclude, juce::File file)
{
    if (file == juce::File())
    {
        PresetFileRequest request;
        request.kind = PresetFileRequest::Kind::save;
        request.title = "Choose output file location...";
        request.initialFileOrFolder = presetFolder.getNonexistentChildFile ("New Preset", presetExtension, true);
        request.pattern = "*" + presetExtension;
        request.warnAboutOverwriting = true;

        const auto chosen = fileDialogs->choose (request);

        if (! chosen.has_value())
            return;

        file = *chosen;

        // Dialogs that do not add the extension themselves (JUCE's own, zenity, kdialog) would
        // leave a file that the menu never lists. They warned about the name as typed, so the
        // name with the extension is asked about here.
        if (! file.hasFileExtension (presetExtension))
        {
            file = file.getSiblingFile (file.getFileName() + presetExtension);

            if (file.existsAsFile())
            {
                PresetFileRequest confirm;
                confirm.kind = PresetFileRequest::Kind::confirmOverwrite;
                confirm.initialFileOrFolder = file;

                if (! fileDialogs->choose (confirm).has_value())
                    return;
            }
        }
    }

    juce::ValueTree state;
    std::optional<SavedProperty> oldName, oldFlag;
    juce::MemoryBlock block;

    {
        const juce::ScopedLock lock (getStateLock());

        // Bring the parameter values into the tree now: done later, inside getStateInformation, it
        // would let the change watcher mark the state as modified after the flag below is cleared.
        valueTreeState.copyState();

        state = valueTreeState.state;
        oldName.emplace (state, currentPresetId);
        oldFlag.emplace (state, presetModifiedId);

        setPresetProperty (state, currentPresetId, file.getFileNameWithoutExtension(), listenerToExclude);
        setPresetProperty (state, presetModifiedId, false, listenerToExclude);

        processor.getStateInformation (block);
    }

    const auto written = writeReplacing (file, block, saveFault);

    const juce::ScopedLock lock (getStateLock());

    // A state restored meanwhile is not this save's to name.
    if (valueTreeState.state != state)
        return;

    if (written)
    {
        rememberCurrentPresetFile (file);
        return;
    }

    // Nothing was saved, so the state must not claim that it was.
    oldName->restore (state, listenerToExclude);
    oldFlag->restore (state, listenerToExclude);
}

void ProcessorPresetManager::loadPreset (juce::File file, PresetBox* box)
{
    if (! file.exists())
    {
        PresetFileRequest request;
        request.kind = PresetFileRequest::Kind::open;
        request.title = "Choose preset...";
        request.initialFileOrFolder = presetFolder;
        request.pattern = "*" + presetExtension;

        const auto chosen = fileDialogs->choose (request);

        if (! chosen.has_value())
            return;

        file = *chosen;
    }

    const auto bytes = readPresetBytes (file);

    if (! bytes.has_value())
        return;

    if (StateBlock::parse (bytes->getData(), bytes->getSize()).isValid())
    {
        // Not under the state lock: the restore tells the host of the new values, and a host may
        // answer with a state call on another thread.
        processor.setStateInformation (bytes->getData(), (int) bytes->getSize());

        const juce::ScopedLock lock (getStateLock());
        rememberCurrentPresetFile (file);
    }

    // A file that was read binds the box again even when its bytes were refused: the box's values
    // may still refer to a tree that a restore elsewhere replaced.
    if (box != nullptr)
        box->bindToPresetProperties();
}

void ProcessorPresetManager::savePresetToFile (juce::File file)
{
    savePreset (nullptr, file);
}

void ProcessorPresetManager::loadPresetFromFile (juce::File file)
{
    loadPreset (file, nullptr);
}

void ProcessorPresetManager::loadPresetAtIndex (int index, PresetBox* box)
{
    if (index == -1)
        return;

    loadPreset (juce::isPositiveAndBelow (index, presetFiles.size()) ? presetFiles.getReference (index)
                                                                     : juce::File(),
                box);
}

bool ProcessorPresetManager::deletePresetFile (juce::File file)
{
    if (! file.existsAsFile())
        return false;

    file.deleteFile();
    return true;
}

void ProcessorPresetManager::ensureDefaultPreset()
{
    const auto defaultFile = presetFolder.getChildFile ("Default" + presetExtension);

    if (! defaultFile.existsAsFile())
        savePreset (nullptr, defaultFile);
}

juce::File ProcessorPresetManager::getCurrentPresetFile() const
{
    const juce::ScopedLock lock (getStateLock());

    if (currentPresetFileState != valueTreeState.state
        || valueTreeState.state[currentPresetId].toString() != currentPresetFile.getFileNameWithoutExtension())
        return {};

    return currentPresetFile;
}

juce::File ProcessorPresetManager::findCurrentPresetFile()
{
    juce::ValueTree state;
    juce::String name;

    {
        const juce::ScopedLock lock (getStateLock());
        const auto known = getCurrentPresetFile();

        if (known != juce::File())
            return known;

        state = valueTreeState.state;
        name = state[currentPresetId].toString();

        if (name.isEmpty() || (bool) state[presetModifiedId])
            return {};
    }

    for (const auto& candidate : presetFiles)
    {
        if (candidate.getFileNameWithoutExtension() != name)
            continue;

        const auto bytes = readPresetBytes (candidate);

        if (! bytes.has_value())
            continue;

        const auto preset = StateBlock::parse (bytes->getData(), bytes->getSize());

        if (! preset.isValid() || ! holdsCurrentSettings (preset, valueTreeState))
            continue;

        const juce::ScopedLock lock (getStateLock());

        if (valueTreeState.state == state)
            rememberCurrentPresetFile (candidate);

        return candidate;
    }

    return {};
}

void ProcessorPresetManager::setFileDialogs (std::unique_ptr<PresetFileDialogs> newDialogs)
{
    jassert (newDialogs != nullptr);
    fileDialogs = std::move (newDialogs);
}

void ProcessorPresetManager::setSaveFaultForTesting (std::function<bool (SaveStep)> failsAt)
{
    saveFault = std::move (failsAt);
}

bool ProcessorPresetManager::isSaveTemporary (const juce::File& file)
{
    const auto name = file.getFileName();

    const auto prefixLength = (int) std::strlen (temporaryPrefix);

    return name.length() == prefixLength + temporaryHexDigits + (int) std::strlen (temporarySuffix)
           && name.startsWith (temporaryPrefix)
           && name.endsWith (temporarySuffix)
           && name.substring (prefixLength, prefixLength + temporaryHexDigits).containsOnly ("0123456789abcdef");
}

void ProcessorPresetManager::removeIfStaleSaveTemporary (const juce::File& file, juce::Time lastModified)
{
    // Saves make plain files only: a folder or a link of that name is someone else's.
    if (isSaveTemporary (file)
        && lastModified < juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1)
        && file.existsAsFile()
        && ! file.isSymbolicLink())
        file.deleteFile();
}

void ProcessorPresetManager::rememberCurrentPresetFile (const juce::File& file)
{
    currentPresetFile = file;
    currentPresetFileState = valueTreeState.state;
}
