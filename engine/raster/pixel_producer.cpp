/*
 * Builds the producers that pass a painter's own planes through, and keeps the per-thread switch
 * between specialised and generic instances. Making a copy producer also adds its triple to the
 * cluster, and the index of that entry is what a run reports back.
 */
#include "engine/raster/pixel_producer.h"

namespace morvane::imaging_model {

namespace {
thread_local bool generic_instances_only = false;
}  // namespace

bool SpecialisedInstancesEnabled() { return !generic_instances_only; }

// The earlier value is saved before the flag is set, so when guards nest, the inner one's end
// leaves the flag true for the outer one.
GenericInstancesOnly::GenericInstancesOnly() : previous_(generic_instances_only) {
  generic_instances_only = true;
}

GenericInstancesOnly::~GenericInstancesOnly() { generic_instances_only = previous_; }

XWalkerCluster::XWalkerCluster(MorvaneContext& context, mvk::transient_heap& heap,
                               const WalkerTriple& destination, std::size_t capacity)
    : destination_(destination), context_(&context), entries_(&heap) {
  // Growing past this capacity could move the entries and invalidate pointers taken from
  // entries().
  entries_.reserve(capacity);
}

std::int64_t XWalkerCluster::AddWalker(const WalkerTriple& triple) {
  entries_.push_back(triple);
  return static_cast<std::int64_t>(entries_.size() - 1);
}

std::int32_t MultiplexedPixelProducerImpl::Produce(std::int32_t x0, std::int32_t x1) {
  // This call must come first: it settles the segmentKind read next and may end the run early. If
  // it answers 30 for 10 to 50, the chosen producer is asked only for 10 to 30.
  const std::int32_t end = set_.painter->SetXImpl(x0, x1);
  PixelProducer& producer = set_[set_.painter->segmentKind];
  const std::int32_t produced = producer.Produce(x0, end);
  outputWalkerIndex = producer.outputWalkerIndex;
  return produced;
}

CopyPixelProducer* MakeCopyPixelProducer(const WalkerTriple& triple, XWalkerCluster& cluster) {
  return cluster.heap().create<CopyPixelProducer>(cluster, triple);
}

MultiplexedPixelProducerImpl* MakeCopyOperationPixelProducer(MorvaneContext&, const PaintArea&,
                                                             RasterPainter& painter,
                                                             XWalkerCluster& cluster) {
  auto* producer = cluster.heap().create<MultiplexedPixelProducerImpl>(painter, cluster.heap());
  // Producers are added in triple order because Produce indexes them by segmentKind.
  for (std::uint64_t i = 0; i < painter.tripleCount(); ++i)
    producer->set().producers.push_back(MakeCopyPixelProducer(painter.triples()[i], cluster));
  return producer;
}

PixelProducer* MakePixelProducer(MorvaneContext& context, const PaintArea& area,
                                 RasterPainter& painter, XWalkerCluster& cluster) {
  // With this flag the first triple serves the whole run, so the producer never calls SetXImpl.
  if (painter.flags() & kPlainRasterSource)
    return MakeCopyPixelProducer(painter.triples()[0], cluster);
  return MakeCopyOperationPixelProducer(context, area, painter, cluster);
}

}  // namespace morvane::imaging_model
