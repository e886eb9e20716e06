#pragma once

#include <string>

// Base of every engine component (encoder, decoder, player): the published About and Version
// texts. Components own threads and library objects, so they are neither copied nor moved, and
// are destroyed through this base when another component owns them.
class TFFBaseComponent {
public:
    TFFBaseComponent() = default;
    TFFBaseComponent(const TFFBaseComponent&) = delete;
    TFFBaseComponent& operator=(const TFFBaseComponent&) = delete;
    virtual ~TFFBaseComponent() = default;

    // Published for the form designer only; always empty, and setting it changes nothing.
    std::string About() const { return std::string(); }
    void SetAbout(const std::string&) {}

    // The engine's version text.
    std::string Version() const { return kEngineVersion; }

    static constexpr const char* kEngineVersion = "Zorbin media engine 1.0";
};
