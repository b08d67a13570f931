#pragma once
// PathGraph<T>: the cheapest route between two nodes of an undirected graph with integer edge
// weights (Dijkstra), returned as the nodes from start to target. PriorityQueue<T> sorts its
// whole content on every dequeue, which is cheap for the small waypoint graphs it serves. The
// search state lives in the nodes, so one graph runs one search at a time. The caller owns the
// nodes; the graph and the routes refer to them.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "scripting/engine/Debug.h"

namespace GameFramework
{
template<class T>
struct PathNode
{
    static constexpr int32_t kUnreached = 2147483647;

    explicit PathNode(T value) : payload(std::move(value)) {}
    // Every link is two-way.
    void Connect(PathNode* other, int32_t weight)
    {
        edges.emplace_back(weight, other);
        other->edges.emplace_back(weight, this);
    }

    std::vector<std::pair<int32_t, PathNode*>> edges;
    bool visited = false;
    T payload;
    int32_t distance = 0;
};

// A queue whose Dequeue returns the smallest item under the comparer (a three-way compare).
template<class T>
class PriorityQueue
{
public:
    using Comparer = std::function<int32_t(const T&, const T&)>;
    explicit PriorityQueue(Comparer comparer)
        : m_Comparer(comparer ? std::move(comparer) : Comparer([](const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }))
    {
    }
    int32_t Count() const { return static_cast<int32_t>(m_Items.size()); }
    void Enqueue(T item) { m_Items.push_back(std::move(item)); }
    bool Contains(const T& item) const { return std::find(m_Items.begin(), m_Items.end(), item) != m_Items.end(); }
    void Sort()
    {
        std::stable_sort(m_Items.begin(), m_Items.end(), [this](const T& a, const T& b) { return m_Comparer(a, b) < 0; });
    }
    // The empty value when empty; else the first item after a full sort.
    T Dequeue()
    {
        if (m_Items.empty())
            return T();
        Sort();
        T first = m_Items.front();
        m_Items.erase(m_Items.begin());
        return first;
    }

private:
    Comparer m_Comparer;
    std::vector<T> m_Items;
};

template<class T>
class PathGraph
{
public:
    using Node = PathNode<T>;

    explicit PathGraph(std::vector<Node*> nodes) : m_Nodes(std::move(nodes)) {}

    // The route from start to target; empty (and one log line) when the target is unreachable.
    std::vector<Node*> FindPath(Node* start, Node* target)
    {
        Prepare();
        start->distance = 0;
        Node* current = start;
        for (;;)
        {
            for (auto& [weight, neighbour] : current->edges)
            {
                if (neighbour->visited)
                    continue;
                const int64_t through = static_cast<int64_t>(current->distance) + weight;
                if (through < neighbour->distance)
                    neighbour->distance = static_cast<int32_t>(through);
            }
            current->visited = true;
            current = m_Queue.Dequeue();
            if (current == nullptr || current->distance == Node::kUnreached)
                break;
        }
        if (target->distance != Node::kUnreached)
        {
            target->visited = true;
            return BuildPath(start, target);
        }
        VivovEngine::Debug::Log(Managed::String::New("PathGraph: no route to the target"));
        return {};
    }

    void Prepare()
    {
        m_Queue = PriorityQueue<Node*>([](Node* const& a, Node* const& b) {
            return a->distance > b->distance ? 1 : (a->distance < b->distance ? -1 : 0);
        });
        for (Node* n : m_Nodes)
            ResetNode(n);
    }
    void ResetNode(Node* node)
    {
        node->visited = false;
        node->distance = Node::kUnreached;
        m_Queue.Enqueue(node);
    }
    // Walks back from the target along links whose weight explains the distance difference.
    std::vector<Node*> BuildPath(Node* start, Node* target)
    {
        std::vector<Node*> path{target};
        Node* current = target;
        while (current != start)
        {
            Node* next = nullptr;
            for (auto& [weight, neighbour] : current->edges)
            {
                if (neighbour->visited && static_cast<int64_t>(current->distance) - weight == neighbour->distance)
                {
                    next = neighbour;
                    break;
                }
            }
            if (next == nullptr)
                break;
            path.push_back(next);
            current = next;
        }
        std::reverse(path.begin(), path.end());
        return path;
    }

private:
    std::vector<Node*> m_Nodes;
    PriorityQueue<Node*> m_Queue{nullptr};
};
} // namespace GameFramework
