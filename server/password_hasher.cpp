/*
 * Hashes and checks passwords with libsodium while limiting how many hashes run at once. Hash and
 * Verify each take a Turn, which waits for a free place and gives it back when it goes out of
 * scope. This bounds the memory in use, since every running hash needs its own block.
 */
#include "server/password_hasher.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace kelp::server {

// crypto_pwhash_str makes the library's default algorithm; the service promises Argon2id.
static_assert(crypto_pwhash_ALG_DEFAULT == crypto_pwhash_ALG_ARGON2ID13);

HashCost InteractiveHashCost() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

// Holds one of the hasher's places for the length of one hash.
class PasswordHasher::Turn {
  public:
    explicit Turn(PasswordHasher& h) : h_(h) {
        std::unique_lock lock(h_.mutex_);
        h_.free_.wait(lock, [&] { return h_.running_ < h_.parallel_; });
        ++h_.running_;
    }
    // Gives the place back on exceptions too, and wakes one waiter after the lock is released.
    ~Turn() {
        {
            std::lock_guard lock(h_.mutex_);
            --h_.running_;
        }
        h_.free_.notify_one();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

  private:
    PasswordHasher& h_;
};

// The interactive cost is a floor for each limit separately. A `parallel` of 0 means one place per
// hardware thread, or one when that number is unknown and reported as 0.
PasswordHasher::PasswordHasher(HashCost cost, unsigned parallel) {
    const HashCost least = InteractiveHashCost();
    cost_.opsLimit = std::max(cost.opsLimit, least.opsLimit);
    cost_.memLimit = std::max(cost.memLimit, least.memLimit);
    parallel_ = parallel != 0 ? parallel : std::max(1u, std::thread::hardware_concurrency());
}

std::string PasswordHasher::Hash(std::string_view password) {
    char out[crypto_pwhash_STRBYTES];
    int rc;
    {
        Turn turn(*this);
        rc = crypto_pwhash_str(out, password.data(), password.size(), cost_.opsLimit,
                               cost_.memLimit);
    }
    if (rc != 0) throw std::runtime_error("password hashing ran out of memory");
    return out;
}

bool PasswordHasher::Verify(std::string_view hash, std::string_view password) {
    // libsodium reads the hash as a C string.
    const std::string h(hash);
    Turn turn(*this);
    return crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0;
}

bool PasswordHasher::NeedsRehash(std::string_view hash) const {
    const std::string h(hash);
    // Nonzero covers both a hash made at other limits and one libsodium cannot read. Nothing is
    // hashed, so no Turn is needed.
    return crypto_pwhash_str_needs_rehash(h.c_str(), cost_.opsLimit, cost_.memLimit) != 0;
}

}  // namespace kelp::server
