// The voices of one scenario line. A line may name several voice files joined by "＠"
// (lines spoken together), each with its speaker at the same place of the speaker list;
// every file plays on a sound stream of its own at the user's voice volume, combined with
// the page's voice volume and the user's volume for that speaker.
//
// Ownership: the director makes one for its run (the backlog and the settings dialog make
// their own); the manager holds its streams, and borrows the player, whose user settings
// ("sound/voice", "sound/name/<speaker>", else "sound/name/その他") and local tree
// ("namemod/enable": the hero was renamed, so a voice speaking the default name is
// replaced by its variant, the file name with "b" before its extension) it reads at Load.
// The PCM device is the published one; without it nothing loads.
//
// A voice file that cannot be opened is left out without a message.
#pragma once
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/sound/pcm_interfaces.h"

struct IGScPlayer;

// The pieces of text between separators (double-byte aware): an empty text is one empty
// piece, a separator at the end gives an empty last piece.
std::vector<std::string> SplitString(const char* text, const char* separator);

class GearScVoiceMng : public GearObject {
public:
    explicit GearScVoiceMng(IGScPlayer* owner) : owner_(owner) {}
    ~GearScVoiceMng() override;

    // Stops the voices at once and loads the line's files (not yet playing). files and
    // speakers are "＠"-joined lists; volume is the page's level in hundredths of a dB.
    // Virtual so that a test can stand in a manager that records what it was asked.
    virtual void Load(const char* files, const char* speakers, int volume);
    // Starts every loaded voice once.
    virtual void Play();
    // True while any loaded voice plays.
    virtual bool IsPlaying();
    // Fades every voice out over fadeMs (0: at once), lets it end by itself, forgets it.
    virtual void Stop(int fadeMs);

    // The variant a renamed hero's line plays instead of path.
    static std::string RenamedVariant(const std::string& path);

    // The loaded streams in file order, for tests and the backlog's voice button.
    const std::vector<ref_ptr<IGPcmStream>>& Streams() const { return streams_; }

private:
    int SpeakerLevel(const std::string& speaker);

    std::vector<ref_ptr<IGPcmStream>> streams_;
    IGScPlayer* owner_;
};
