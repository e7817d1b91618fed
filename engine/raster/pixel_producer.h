// Pixel producers: what an operation painter runs for one run of pixels.
// An operation painter builds, once, a producer for every combination of
// its sources' walker triples: a terminal producer computes the operation
// over the run into the painter's scratch row; a multiplexed producer first
// asks a further source for its run and hands it to the producer of that
// source's current triple; a copy producer computes nothing and presents an
// existing triple (a source's own planes) as the run's output.
//
// Each producer reports, per run, its output walker index: the entry of the
// painter's XWalkerCluster that holds the run, which becomes the painter's
// segment kind. Everything here lives on a transient heap.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/base/transient_vector.h"
#include "engine/raster/pixel_walkers.h"
#include "engine/raster/raster_painter.h"

namespace morvane::imaging_model {

class PixelProducer {
 public:
  virtual ~PixelProducer() = default;
  // Produces the run from x0, at most to x1; returns its end and sets the
  // output walker index.
  virtual std::int32_t Produce(std::int32_t x0, std::int32_t x1) = 0;
  // Which row of its operation's table of instances a terminal producer is
  // (0: the generic instance); -1 for producers that compute nothing. Lets
  // tests see that a layout keeps its fast path.
  virtual int instance() const { return -1; }

  std::int64_t outputWalkerIndex = 0;
};

// The output walker triples of one operation painter: every entry is a copy
// of the destination triple (a terminal producer's output) or of a triple a
// copy producer presents. Room for the largest number of entries the
// painter can make is taken at construction.
class XWalkerCluster {
 public:
  XWalkerCluster(MorvaneContext& context, mvk::transient_heap& heap,
                 const WalkerTriple& destination, std::size_t capacity);

  // Appends a copy of the destination triple (or of the given one) and
  // answers its index.
  std::int64_t AddWalker() { return AddWalker(destination_); }
  std::int64_t AddWalker(const WalkerTriple& triple);

  const WalkerTriple& destination() const { return destination_; }
  const WalkerTriple& entry(std::int64_t i) const { return entries_[static_cast<std::size_t>(i)]; }
  WalkerTriple* entries() const { return entries_.begin(); }
  std::size_t size() const { return entries_.size(); }
  MorvaneContext& context() const { return *context_; }
  mvk::transient_heap& heap() const { return *entries_.heap(); }

 private:
  WalkerTriple destination_;
  MorvaneContext* context_;
  mvk::transient_vector<WalkerTriple> entries_;
};

// The producers of one painter's runs, one per walker triple of the
// painter, in triple order.
struct ProducerSet {
  ProducerSet(RasterPainter& source, mvk::transient_heap& heap)
      : painter(&source), producers(&heap) {}

  PixelProducer& operator[](std::uint64_t kind) const {
    return *producers[static_cast<std::size_t>(kind)];
  }

  RasterPainter* painter;
  mvk::transient_vector<PixelProducer*> producers;
};

// Asks its painter for the run, then produces it with the producer of the
// painter's current triple.
class MultiplexedPixelProducerImpl : public PixelProducer {
 public:
  MultiplexedPixelProducerImpl(RasterPainter& source, mvk::transient_heap& heap)
      : set_(source, heap) {}

  std::int32_t Produce(std::int32_t x0, std::int32_t x1) override;

  ProducerSet& set() { return set_; }
  const ProducerSet& set() const { return set_; }

 private:
  ProducerSet set_;
};

// Presents a triple as it is: its entry in the cluster is a copy of it.
class CopyPixelProducer : public PixelProducer {
 public:
  CopyPixelProducer(XWalkerCluster& cluster, const WalkerTriple& triple)
      : entry_(cluster.AddWalker(triple)) {}

  std::int32_t Produce(std::int32_t, std::int32_t x1) override {
    outputWalkerIndex = entry_;
    return x1;
  }

 private:
  std::int64_t entry_;
};

// A copy producer over the triple, its entry added to the cluster.
CopyPixelProducer* MakeCopyPixelProducer(const WalkerTriple& triple, XWalkerCluster& cluster);
// The painter passed through unchanged: a copy producer over its first
// triple when it reads directly, else a multiplexed producer with a copy
// producer for each of its triples. The area is not used.
PixelProducer* MakePixelProducer(MorvaneContext& context, const PaintArea& area,
                                 RasterPainter& painter, XWalkerCluster& cluster);
// The multiplexed copy producer of MakePixelProducer.
MultiplexedPixelProducerImpl* MakeCopyOperationPixelProducer(MorvaneContext& context,
                                                             const PaintArea& area,
                                                             RasterPainter& painter,
                                                             XWalkerCluster& cluster);

// One row of an operation's table of instances: the walker types of the
// destination and of each source, whose layout tests choose it.
template <class D, class... S>
struct Instance {
  static constexpr std::size_t kSources = sizeof...(S);
  static bool Accepts(const WalkerTriple& destination, const WalkerTriple* sources) {
    return AcceptsAll(destination, sources, std::index_sequence_for<S...>{});
  }

 private:
  template <std::size_t... I>
  static bool AcceptsAll(const WalkerTriple& d, const WalkerTriple* s, std::index_sequence<I...>) {
    return D::Accepts(d) && (S::Accepts(s[I]) && ...);
  }
};

// Runs the operation Op over a run with the walker types of one instance,
// writing the destination triple through its own cluster entry.
template <class Op, class D, class... S>
class TerminalPixelProducerImpl final : public PixelProducer {
 public:
  TerminalPixelProducerImpl(XWalkerCluster& cluster, const WalkerTriple* sources, int instance)
      : cluster_(&cluster), entry_(cluster.AddWalker()), instance_(instance) {
    for (std::size_t i = 0; i < sizeof...(S); ++i) sources_[i] = sources[i];
  }

  std::int32_t Produce(std::int32_t x0, std::int32_t x1) override {
    Run(std::index_sequence_for<S...>{}, x0, x1);
    outputWalkerIndex = entry_;
    return x1;
  }
  int instance() const override { return instance_; }

 private:
  template <std::size_t... I>
  void Run(std::index_sequence<I...>, std::int32_t x0, std::int32_t x1) {
    RunOperation<Op>(x1 - x0, D::BindDestination(cluster_->entry(entry_), x0),
                     S::BindSource(sources_[I], x0)...);
  }

  XWalkerCluster* cluster_;
  std::int64_t entry_;
  int instance_;
  WalkerTriple sources_[sizeof...(S)];
};

// Whether the calling thread makes specialised instances (it does unless a
// GenericInstancesOnly is alive on it).
bool SpecialisedInstancesEnabled();

// While it lives, the calling thread makes only generic producers and
// segment blitters: tests and benchmarks compare the two.
class GenericInstancesOnly {
 public:
  GenericInstancesOnly();
  ~GenericInstancesOnly();
  GenericInstancesOnly(const GenericInstancesOnly&) = delete;
  GenericInstancesOnly& operator=(const GenericInstancesOnly&) = delete;

 private:
  bool previous_;
};

namespace producer_detail {
template <class Op, class D, class... S>
PixelProducer* Make(Instance<D, S...>*, XWalkerCluster& cluster, const WalkerTriple* sources,
                    int row) {
  return cluster.heap().create<TerminalPixelProducerImpl<Op, D, S...>>(cluster, sources, row);
}
}  // namespace producer_detail

// The terminal producer of the first row of the table whose layout tests
// the cluster's destination and the sources pass (rows count from 1), else
// the generic instance (row 0).
template <class Op, class Generic, class... Rows>
PixelProducer* MakeTerminalPixelProducer(XWalkerCluster& cluster, const WalkerTriple* sources) {
  PixelProducer* made = nullptr;
  if (SpecialisedInstancesEnabled()) {
    int row = 0;
    (void)row;
    (void)((++row, Rows::Accepts(cluster.destination(), sources)
                       ? (made = producer_detail::Make<Op>(static_cast<Rows*>(nullptr), cluster,
                                                           sources, row)) != nullptr
                       : false) ||
           ...);
  }
  if (!made) made = producer_detail::Make<Op>(static_cast<Generic*>(nullptr), cluster, sources, 0);
  return made;
}

}  // namespace morvane::imaging_model
