#pragma once
// Argon2id password hashes (libsodium's crypto_pwhash_str). Each hash takes the configured
// memory and about a tenth of a second of one core, so no more run at once than there are
// cores: the others wait their turn rather than swap.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace kelp::server {

struct HashCost {
    unsigned long long opsLimit = 0;
    std::size_t memLimit = 0;
};

/// libsodium's interactive limits, the least the service accepts.
HashCost InteractiveHashCost();

class PasswordHasher {
  public:
    /// `cost` below the interactive limits is raised to them; `parallel` 0 means one per core.
    explicit PasswordHasher(HashCost cost, unsigned parallel = 0);

    /// A new hash string of `password`; throws std::runtime_error when memory runs out.
    std::string Hash(std::string_view password);
    /// Whether `password` matches `hash` (false for a hash this library cannot read).
    bool Verify(std::string_view hash, std::string_view password);
    /// Whether `hash` was made with other limits than the current ones.
    bool NeedsRehash(std::string_view hash) const;

    const HashCost& cost() const { return cost_; }
    unsigned parallel() const { return parallel_; }

  private:
    class Turn;
    HashCost cost_;
    unsigned parallel_;
    std::mutex mutex_;
    std::condition_variable free_;
    unsigned running_ = 0;
};

}  // namespace kelp::server
