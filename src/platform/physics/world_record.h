#pragma once
// The physics world's record of one of its components: opaque outside the
// physics room (the record types are complete only there), and null while
// the component is in no world.

namespace ht {

namespace phys {
struct ColRec;
struct BodyRec;
struct JointRec;
}  // namespace phys

template <class Rec>
class WorldRecord {
 public:
  Rec* get() const { return rec_; }
  explicit operator bool() const { return rec_ != nullptr; }
  WorldRecord& operator=(Rec* r) {
    rec_ = r;
    return *this;
  }

 private:
  Rec* rec_ = nullptr;
};

}  // namespace ht
