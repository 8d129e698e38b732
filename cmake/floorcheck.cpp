// Links one shared floor of the game on its own: see kvq_shared_floor.
int main()
{
    return 0;
}
