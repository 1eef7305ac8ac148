#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace vopa {

// Keeps idle objects of one kind for reuse. Acquire lends the most recently
// returned idle object, or a new one from the factory; the handle gives it
// back when it ends, or deletes it when the pool is gone by then.
template <typename T>
class ObjectPool {
public:
    using Factory = std::function<std::unique_ptr<T>()>;
    using Deleter = std::function<void(T*)>;
    class Handle;

    explicit ObjectPool(Factory factory = {}, Deleter deleter = [](T* object) { delete object; })
        : block_(std::make_shared<ControlBlock>(std::move(factory), std::move(deleter))) {}

    // An empty handle when nothing is idle and there is no factory (or it
    // made nothing).
    Handle Acquire() const;
    // Lends an object made elsewhere, which the pool keeps once it is given
    // back; an empty handle for none.
    Handle Adopt(std::unique_ptr<T> object) const;
    std::size_t IdleCount() const;

private:
    // Owns the idle objects; objects out on loan belong to their handles.
    struct ControlBlock {
        ControlBlock(Factory makeObject, Deleter deleteObject)
            : factory(std::move(makeObject)), deleter(std::move(deleteObject)) {}
        ControlBlock(const ControlBlock&) = delete;
        ControlBlock& operator=(const ControlBlock&) = delete;
        ~ControlBlock() {
            std::lock_guard lock(mutex);
            for (T* object : idle) deleter(object);
            idle.clear();
        }

        void Release(T* object) {
            std::lock_guard lock(mutex);
            idle.push_front(object);
        }

        std::mutex mutex;
        std::deque<T*> idle;  // front: most recently returned
        const Factory factory;
        const Deleter deleter;
    };

    std::shared_ptr<ControlBlock> block_;
};

template <typename T>
class ObjectPool<T>::Handle {
public:
    Handle() = default;
    Handle(Handle&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)),
          pool_(std::move(other.pool_)),
          deleter_(std::move(other.deleter_)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
            pool_ = std::move(other.pool_);
            deleter_ = std::move(other.deleter_);
        }
        return *this;
    }
    ~Handle() { reset(); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Deletes the object with the pool's deleter instead of giving it back:
    // for objects nobody will ask for again.
    void Destroy() {
        if (T* object = std::exchange(object_, nullptr)) deleter_(object);
        pool_.reset();
        deleter_ = nullptr;
    }

    // Gives the object back to a living pool, or deletes it with the
    // handle's own copy of the pool's deleter: never both.
    void reset() {
        if (T* object = std::exchange(object_, nullptr)) {
            if (const auto pool = pool_.lock()) {
                pool->Release(object);
            } else {
                deleter_(object);
            }
        }
        pool_.reset();
        deleter_ = nullptr;
    }

private:
    friend class ObjectPool;
    Handle(T* object, const std::shared_ptr<ControlBlock>& pool)
        : object_(object), pool_(pool), deleter_(pool->deleter) {}

    T* object_ = nullptr;
    std::weak_ptr<ControlBlock> pool_;
    Deleter deleter_;
};

template <typename T>
typename ObjectPool<T>::Handle ObjectPool<T>::Acquire() const {
    T* object = nullptr;
    {
        std::lock_guard lock(block_->mutex);
        if (!block_->idle.empty()) {
            object = block_->idle.front();
            block_->idle.pop_front();
        }
    }
    if (!object && block_->factory) object = block_->factory().release();
    if (!object) return {};
    return Handle(object, block_);
}

template <typename T>
typename ObjectPool<T>::Handle ObjectPool<T>::Adopt(std::unique_ptr<T> object) const {
    if (!object) return {};
    return Handle(object.release(), block_);
}

template <typename T>
std::size_t ObjectPool<T>::IdleCount() const {
    std::lock_guard lock(block_->mutex);
    return block_->idle.size();
}

}  // namespace vopa
