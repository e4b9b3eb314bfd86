// The desktop's identity towards the game service: a device id and a secret device key, made once
// from the system's random source and kept in the data dir in a file only the owner can read (0600).
// The service binds the key to the device on first contact.
#pragma once

#include <optional>
#include <string>

struct DeviceIdentity {
    std::string deviceId;
    std::string deviceKey;

    // Reads path; when it is missing or unusable, makes a new identity and writes it there. None
    // only when a new identity cannot be written (then nothing is kept and the caller logs it).
    static std::optional<DeviceIdentity> loadOrCreate(const std::string& path);
};
