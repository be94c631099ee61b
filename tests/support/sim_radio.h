// A simulated NAV/COM radio for tests: the peer behind the fake device "NavComm" (and a DME behind
// "SERIALDME") that answers the unit's NAV and COM sentences as the radio does, so that the radio
// protocols, and the pages built on them, are tested against the other end of the wire.
//
// Use: construct it, call install() after cioInit and before NavCommInit (which opens the
// devices), drive the unit, then pump() to run the radio port's receive task over what the radio
// sent (the host gives that task no thread). What the unit tuned is read back with nav() and
// com(); what the radio reports is set with the setters or editNav/editCom; sendReports() sends
// the reports a radio repeats by itself; setSilent(true) makes it send nothing, though it still
// takes the unit's commands (the NAV and COM records then age out as AgeCommonData runs: the
// "Timer" thread's step, which a test on the manual clock calls itself). One radio at a time;
// destroying it takes it off the devices.
//
// The radio answers each whole, checked sentence of the unit:
//   NAV 27 active, 28 standby  -> 28 (active, standby, monitor letter)
//   NAV 31 mode                -> 29 (audio mode)
//   NAV 47 CDI source          -> 41 (the source letter)
//   NAV 24 request of 29/30/31/42 -> that sentence
//   NAV 44 volume, G21 GPS deviation: kept, no answer
//   COM 00 active, 01 standby  -> 01 (active, standby, status letter and digit)
//   COM 06 request of 03 / 09 selector 0 or 1 -> 03 / 09 (RF or noise level)
//   COM 02 level, 03 squelch override: kept, no answer
//   a wrong checksum -> NAV 27 "0" / COM 05 0x60; an unknown number -> 27 "1" / 05 0x61; data out
//   of form -> 27 "2" / 05 0x62.
// Answers are delivered through the port's receive routine in small pieces, as a serial driver
// splits them. Threads: any thread may write (the device's write runs under the port's lock); the
// state is guarded by the radio's own mutex, taken by no unit code.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class SimRadio {
public:
    struct Nav {
        uint32_t activeHz = 108000000;
        uint32_t standbyHz = 108100000;
        char monitor = 'N';           // "N" or "M"
        char audioMode = '0';         // "0", "I" ident, "V" voice
        uint8_t volume = 0;
        char cdiSource = 'G';         // "G", "N", "B", "b"
        int8_t lateral = 0;           // sentence 21 as the receiver reports it
        uint8_t vertical = 0;
        uint8_t flags = 0x80;         // receiver valid
        uint16_t activeRadial = 0;    // tenths of a degree
        bool activeRadialValid = true;
        uint16_t standbyRadial = 0;   // reported while the standby is monitored
        bool standbyRadialValid = true;
        std::string ident = "ABC";    // up to five characters
        bool identValid = true;
        std::string temperature = "+25";
        std::string version30 = "01234";
        std::string version31 = "05678";
        // The unit's GPS deviation sentence (talker "G"), as last received.
        int32_t g21Count = 0;
        std::string g21Data;          // its six data characters
    };
    struct Com {
        int32_t activeHz = 118000000;
        int32_t standbyHz = 118100000;
        char monitor = 'N';
        char status = 'I';            // "I", "R", "M", "T" transmitting, "S" stuck mic
        char statusDigit = '0';
        uint8_t volume = 0;           // sentence 02 parameter 0
        uint8_t sidetone = 0;         // parameter 4
        int32_t levelCommands = 0;    // sentences 02 received
        int32_t squelchOverride = -1; // sentence 03: 1, 0, or -1 before any
        uint8_t rfLevel = 0;
        uint8_t noiseLevel = 0;
        std::string version03 = "0102";
    };

    SimRadio();
    ~SimRadio();
    SimRadio(const SimRadio&) = delete;
    SimRadio& operator=(const SimRadio&) = delete;

    // Installs "NavComm" and "SERIALDME" in the device table. Returns false when the table refuses.
    bool install();
    // Runs the receive task's steps (NavCommRxByte) over every byte waiting in the port's queue, on
    // the calling thread. Returns the number of bytes taken.
    int32_t pump();

    // Sends the reports the radio repeats by itself (NAV 21, 22, 23, 24 while monitoring, 25, 28,
    // 29; COM 01), unless silent.
    void sendReports();
    // Delivers raw bytes as the radio's driver would (any content), silent or not.
    void deliver(const std::string& bytes);
    void setSilent(bool silent);

    // What the radio reports.
    void setNavRadial(uint16_t tenths, bool valid = true);
    void setNavIdent(const std::string& ident, bool valid = true);
    void setNavDeviation(int8_t lateral, uint8_t vertical, uint8_t flags);
    void setComStatus(char letter, char digit = '0');
    void setComLevels(uint8_t rf, uint8_t noise);
    void editNav(const std::function<void(Nav&)>& change);
    void editCom(const std::function<void(Com&)>& change);

    // What the unit did.
    Nav nav() const;
    Com com() const;
    std::vector<std::string> written() const;    // every sentence written to "NavComm", in order
    std::vector<std::string> dmeWords() const;   // every 2-byte word written to "SERIALDME"
    void clearWritten();

private:
    friend struct SimRadioDevice;
    void take(const std::string& bytes);
    std::string answer(const std::string& sentence);
    std::string answerNav(const std::string& number, const std::string& data);
    std::string answerCom(const std::string& number, const std::string& data);
    std::string navReport(const std::string& number) const;
    std::string comReport(const std::string& number) const;
    void send(const std::string& bytes);

    mutable std::mutex m_mutex;
    Nav m_nav;
    Com m_com;
    bool m_silent = false;
    std::string m_pending;   // bytes of a sentence not yet ended by LF
    std::vector<std::string> m_written;
    std::vector<std::string> m_dme;
};
