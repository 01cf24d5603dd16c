def main():
    syl = ["kalominerusatovi"[2 * i:2 * i + 2] for i in range(8)]
    vocab = []
    for i in range(1000):
        n = i
        w = ""
        while True:
            w = w + syl[n % 8]
            n = n // 8
            if n == 0:
                break
        vocab.append(w)
    k = 1
    parts = [vocab[0]]
    for _ in range(2, 200001):
        k = (k * 75 + 74) % 65537
        m = k % 1000
        parts.append(vocab[(m * m) // 1000])
    t = " ".join(parts)
    counts = {}
    for w in t.split(" "):
        counts[w] = counts.get(w, 0) + 1
    squares = 0
    for c in counts.values():
        squares = squares + c * c
    print("result", squares * 10000 + len(counts))


main()
