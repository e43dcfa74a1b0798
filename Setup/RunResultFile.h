// The run's outcome for scripts: one JSON document (UTF-8, no byte-order mark) at
// SETUP_RESULT_FILE. It is replaced whole each time it is written (a file made new beside
// it, then moved over it), so a reader never sees half a document; and it is written once
// as soon as the run holds the setup lock, so a run that is killed never leaves an older
// run's outcome behind. A run refused for want of the lock never writes it: the file is the
// running run's.
#pragma once

#include <windows.h>

#include "checks/PendingRestart.h"

class ByteBuffer;
class PackageList;
struct CatalogueFault;

struct RunEnd {
    int exitCode;
    bool restartRequired;
    bool restartRequested;
    // The refusal's message when the checks before installing refused the run, else null.
    const wchar_t* refusal;
    // What kept the catalogue from being read, when that ended the run; else null.
    const CatalogueFault* unreadCatalogue = nullptr;
};

class RunResultFile {
public:
    // Reads SETUP_RESULT_FILE; without it nothing is ever written.
    RunResultFile();
    RunResultFile(const RunResultFile&) = delete;
    RunResultFile& operator=(const RunResultFile&) = delete;

    // With SETUP_PENDING_RESTART the documents tell what the check found (null: nothing).
    void NotePendingRestart(const wchar_t* found);
    // A setup whose chain may be suspended for a restart: the documents tell whether this run
    // suspended it and whether it went on with one.
    void NoteChain(bool suspended, bool resumed);

    // A setup that registers its suite (SETUP_REGISTER=YES): the documents tell whether the
    // run installs or removes it ("install" or "uninstall").
    void NoteAction(bool uninstall);

    // State "running", no exit code yet, every listed package not run.
    void WriteRunning();
    // State "ended". Without a catalogue (the run ended before it was read) the listed
    // packages are given as not run.
    void WriteEnded(const RunEnd& end, const PackageList* packages);

private:
    void Write(const RunEnd* end, const PackageList* packages);
    DWORD ReplaceWith(const ByteBuffer& document);
    void RemoveLeftovers();

    wchar_t path_[MAX_PATH];
    bool failureLogged_;
    // The folder is made, and an earlier run's leftovers removed, at the first write.
    bool prepared_;
    bool pendingRestartChecked_;
    bool chainNoted_;
    bool suspended_;
    bool resumed_;
    // Null until NoteAction: documents without it are as they always were.
    const char* action_ = nullptr;
    wchar_t pendingRestart_[kPendingRestartTextCapacity];
};
