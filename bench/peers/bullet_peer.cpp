// SPDX-License-Identifier: MIT
// spatial/sweep_boxes and spatial/sweep_mesh beside Bullet: the same sphere (btSphereShape of
// radius 0.4) swept with btCollisionWorld::convexSweepTest along the same paths, against the same
// 2,000 boxes as btBoxShape objects in a collision world with Bullet's dynamic-tree broadphase,
// and against the same 212 triangles as one btBvhTriangleMeshShape. The closest hit is asked for
// (ClosestConvexResultCallback), as the scene's sweeps report the earliest contact.
//
// Bullet's shapes are exact (a box grown by a sphere has rounded edges; the scene's grown box has
// square ones), so a few grazing sweeps differ; hit_fraction shows how close the two are.

#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "sweep_corpus.hpp"

namespace sorrelwick::bench::sweeps {
namespace {

btVector3 bt(const common::Vector3& v) { return {v.x, v.y, v.z}; }

// A collision world with its own configuration, dispatcher and broadphase.
struct World {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &configuration};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;

  World() = default;
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  ~World() {
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }

  void add(std::unique_ptr<btCollisionShape> shape, const btVector3& at) {
    auto object = std::make_unique<btCollisionObject>();
    btTransform t;
    t.setIdentity();
    t.setOrigin(at);
    object->setWorldTransform(t);
    object->setCollisionShape(shape.get());
    world.addCollisionObject(object.get());
    shapes.push_back(std::move(shape));
    objects.push_back(std::move(object));
  }
};

struct Scenes {
  World boxes;
  World mesh;
  btTriangleMesh triangles;
  std::unique_ptr<btBvhTriangleMeshShape> mesh_shape;
  std::vector<std::pair<btTransform, btTransform>> box_paths;
  std::vector<std::pair<btTransform, btTransform>> mesh_paths;

  Scenes() {
    const Corpus& c = corpus();
    for (const auto& b : c.boxes) {
      const btVector3 min = bt(b.aabb.min);
      const btVector3 max = bt(b.aabb.max);
      boxes.add(std::make_unique<btBoxShape>((max - min) * 0.5F), (min + max) * 0.5F);
    }
    boxes.world.updateAabbs();
    for (const auto& t : c.mesh) triangles.addTriangle(bt(t.a), bt(t.b), bt(t.c));
    auto shape = std::make_unique<btBvhTriangleMeshShape>(&triangles, true);
    mesh.add(std::move(shape), btVector3(0, 0, 0));
    mesh.world.updateAabbs();

    const auto path = [](const common::Vector3& from, const common::Vector3& to) {
      btTransform a;
      a.setIdentity();
      a.setOrigin(bt(from));
      btTransform b;
      b.setIdentity();
      b.setOrigin(bt(to));
      return std::pair{a, b};
    };
    for (const auto& s : c.box_sweeps) {
      const common::Vector3 from = s.pose.world_coords();
      box_paths.push_back(path(from, from + s.delta));
    }
    for (const auto& s : c.mesh_sweeps) mesh_paths.push_back(path(s.start, s.end));
  }
};

const Scenes& scenes() {
  static const Scenes s;
  return s;
}

void sweep(benchmark::State& state, const btCollisionWorld& world,
           const std::vector<std::pair<btTransform, btTransform>>& paths) {
  const btSphereShape sphere(kRadius);
  std::size_t i = 0;
  std::size_t hits = 0;
  for (auto _ : state) {
    btCollisionWorld::ClosestConvexResultCallback result(paths[i].first.getOrigin(), paths[i].second.getOrigin());
    world.convexSweepTest(&sphere, paths[i].first, paths[i].second, result);
    hits += result.hasHit() ? 1U : 0U;
    benchmark::DoNotOptimize(result.m_closestHitFraction);
    if (++i == paths.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_fraction"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_BulletSweepBoxes(benchmark::State& state) { sweep(state, scenes().boxes.world, scenes().box_paths); }
BENCHMARK(BM_BulletSweepBoxes)->Name("spatial/sweep_boxes/bullet");

void BM_BulletSweepMesh(benchmark::State& state) { sweep(state, scenes().mesh.world, scenes().mesh_paths); }
BENCHMARK(BM_BulletSweepMesh)->Name("spatial/sweep_mesh/bullet");

}  // namespace
}  // namespace sorrelwick::bench::sweeps
