def main():
    n = 1000000
    a = [0] * n
    k = 1
    for i in range(n):
        k = (k * 16807) % 2147483647
        a[i] = k
    a.sort()
    total = 0
    for i in range(1, n + 1):
        total = total + (a[i - 1] % 1000) * (i % 1000)
    print("result", total)


main()
