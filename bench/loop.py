def main():
    s = 0
    for i in range(1, 60000001):
        s = s + (i * 2) % 7
    print("result", s)


main()
